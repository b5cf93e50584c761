// The shapes fixtures have 100 units per em: at 72 points one unit is one pixel, so every cell
// below is worked out by hand from the rectangles in fonts/make_fixtures.py.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FontFixtures.h"
#include "glyphbake/glyphbake.h"

namespace glyphbake::test {
namespace {

// Widest box "wide" (11 px), tallest "deep" (13 px, lowest bottom -3 px). The baseline is 3 rows
// above the bottom row, so font row y (from y to y + 1) lands on cell row 11 - y.
constexpr int kWidth = 11;
// The tallest box "deep" is 13 px, and the default two extra rows make 15.
constexpr int kRows = 13 + 2;
// The bottom row is 14, and the lowest bottom is 3 px below the baseline, so 14 - 3 = 11.
constexpr int kBaselineRow = 11;

// Columns and y values are given in font pixels at 72 points, with y counted up from the baseline.
struct Ink {
    int firstColumn, lastColumn, bottomY, topY;  // font pixels, ends included
};

struct CodeCase {
    const char* what;
    int code;
    int width;
    std::optional<Ink> ink;
};

// A code without ink expects an all-zero cell. Otherwise y values are mapped to cell rows, so
// "deep" with y from -3 to 9 covers rows 2 to 14.
std::vector<uint8_t> ExpectedCell(const LxfHeader& header, const std::optional<Ink>& ink) {
    if (!ink) return std::vector<uint8_t>(static_cast<std::size_t>(header.glyphBitmapSize));
    return CellWithInk(header, ink->firstColumn, ink->lastColumn, kBaselineRow - ink->topY,
                       kBaselineRow - ink->bottomY);
}

void ExpectCodes(const LxfFont& font, const std::vector<CodeCase>& cases) {
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(font.Width(c.code), c.width);
        const std::span<const uint8_t> image = font.Image(c.code);
        EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.end()),
                  ExpectedCell(font.Header(), c.ink));
    }
}

TEST(ConversionLayout, HeaderDescribesCellRangeAndBaseline) {
    lumotest::TempFolder dir;
    const LxfFont font = ConvertFont(FixtureFont("shapes.ttf"), dir);
    const LxfHeader& Header = font.Header();
    EXPECT_EQ(Header.NameText(), "72pt Glyphbake Test Shapes");
    EXPECT_EQ(Header.cellWidth, kWidth);
    EXPECT_EQ(Header.rows, kRows);
    // An 11-pixel row needs 2 bytes, and 15 rows make 30 bytes.
    EXPECT_EQ(Header.glyphBitmapSize, kRows * 2);
    EXPECT_EQ(Header.pointSize, 72);
    EXPECT_EQ(Header.extraRows, 2);
    EXPECT_EQ(Header.descent, 3);
    // Code 0 has a glyph but never opens the range; 512 lies beyond the table.
    EXPECT_EQ(Header.firstChar, 44);
    EXPECT_EQ(Header.lastChar, 511);
    EXPECT_EQ(Header.fixedField, 32);
    EXPECT_EQ(Header.widthTableOffset, 116);
    // Codes 44 to 511 are 468 codes, and each has one width byte.
    EXPECT_EQ(Header.bitmapOffset, 116 + 468);
    // The whole file is the header, the width table and 468 cells of 30 bytes each.
    EXPECT_EQ(lumotest::ReadBytes((dir / "font.lxf")).size(), 116u + 468u + 468u * kRows * 2);
}

TEST(ConversionLayout, WidthBytesAndCellsOfEachGlyphShape) {
    lumotest::TempFolder dir;
    const LxfFont font = ConvertFont(FixtureFont("shapes.ttf"), dir);
    ExpectCodes(
        font,
        {
            {"square: one pixel on the baseline", 'A', 2, Ink{0, 0, 0, 0}},
            {"corner: right edge beyond the advance", 'B', 10, Ink{9, 9, 0, 0}},
            {"neg: left bearing -2 widens the advance and shifts the glyph", 'C', 8,
             Ink{0, 4, 0, 4}},
            {"wide: ink right of the cell is lost", 'D', 12, Ink{1, 10, 0, 1}},
            {"deep: reaches the bottom row, extra rows stay clear", 'E', 3, Ink{0, 1, -3, 9}},
            // The right edge 200 is -56 as a signed byte, so the advance wins; the ink is outside.
            {"far: signed comparison of the right edge", 'F', 10, std::nullopt},
            {"code without a glyph", '-', 0, std::nullopt},
            {"comma", 44, 3, Ink{1, 1, -2, 0}},
            {"last code of the table", 511, 2, Ink{0, 0, 0, 0}},
        });
}

TEST(ConversionLayout, ImageBytesAreBitReversedSoBitZeroIsTheLeftmostPixel) {
    lumotest::TempFolder dir;
    const LxfFont font = ConvertFont(FixtureFont("shapes.ttf"), dir);
    const auto row = [&](int code, int cellRow) {
        const std::span<const uint8_t> image = font.Image(code);
        return std::vector<uint8_t>(image.begin() + cellRow * 2, image.begin() + cellRow * 2 + 2);
    };
    // Column 0 is bit 0 of byte 0, giving 0x01. Column 9 is bit 1 of byte 1, giving 0x02. Columns
    // 1 to 10 fill bits 1 to 7 of byte 0 (0xFE) and bits 0 to 2 of byte 1 (0x07).
    EXPECT_EQ(row('A', kBaselineRow), (std::vector<uint8_t>{0x01, 0x00}));
    EXPECT_EQ(row('B', kBaselineRow), (std::vector<uint8_t>{0x00, 0x02}));
    EXPECT_EQ(row('D', kBaselineRow), (std::vector<uint8_t>{0xFE, 0x07}));
}

TEST(ConversionLayout, ControlCodesShowPrintableGlyphsThroughBothMaps) {
    lumotest::TempFolder dir;
    const LxfFont font = ConvertFont(FixtureFont("shapes.ttf"), dir);
    const Ink ctrl{0, 0, 0, 8};
    const Ink underscore{0, 5, -1, -1};
    const Ink tilde{0, 5, 6, 6};
    // In this range some codes take printable glyphs. Code 147 takes its glyph from the Roman map,
    // while 131 maps to a Roman code that this font has no glyph for, so its cell stays empty.
    ExpectCodes(font, {
                          {"128 keeps the Unicode map's glyph", 128, 2, ctrl},
                          {"130 is the comma", 130, 3, Ink{1, 1, -2, 0}},
                          {"138 is the low line", 138, 6, underscore},
                          {"154 is the low line", 154, 6, underscore},
                          {"152 is the tilde", 152, 6, tilde},
                          {"147 is the Roman map's left double quote", 147, 4, Ink{0, 2, 8, 9}},
                          {"131 is Roman 196, which this font lacks", 131, 0, std::nullopt},
                      });
}

TEST(ConversionLayout, WithoutRomanMapTheUnicodeGlyphsStay) {
    lumotest::TempFolder dir;
    // Without a Roman map, codes 147 and 131 keep the control glyph from the Unicode map, while
    // 130 is still the comma.
    const LxfFont font = ConvertFont(FixtureFont("shapes-unicode-only.ttf"), dir);
    const Ink ctrl{0, 0, 0, 8};
    ExpectCodes(font, {
                          {"147", 147, 2, ctrl},
                          {"131", 131, 2, ctrl},
                          {"130 is still the comma", 130, 3, Ink{1, 1, -2, 0}},
                      });
}

TEST(ConversionLayout, FixedWidthGivesEveryCodeTheCellWidth) {
    lumotest::TempFolder dir;
    const LxfFont font = ConvertFont(FixtureFont("shapes.ttf"), dir, {.fixedWidth = true});
    for (int code = font.Header().firstChar; code <= font.Header().lastChar; ++code) {
        // ASSERT stops at the first wrong code instead of reporting all 468 codes.
        ASSERT_EQ(font.Width(code), kWidth) << "code " << code;
    }
    // The cells are unchanged in fixed-width mode. Row 7 of "C" holds columns 0 to 4 (0x1F), the
    // same as in the proportional output.
    EXPECT_EQ(font.Image('C')[7 * 2], 0x1F);
}

TEST(ConversionLayout, OnlyTheLowSixteenBitsOfThePointSizeCount) {
    lumotest::TempFolder dir;
    // Only the low 16 bits of the point size count here, so the header, cell width and name all
    // show 72.
    const LxfFont font = ConvertFont(FixtureFont("shapes.ttf"), dir, {.pointSize = 0x10000 + 72});
    EXPECT_EQ(font.Header().pointSize, 72);
    EXPECT_EQ(font.Header().cellWidth, kWidth);
    EXPECT_EQ(font.Header().NameText(), "72pt Glyphbake Test Shapes");
}

TEST(ConversionLayout, ExtraRowsAreAddedAboveTheGlyphs) {
    lumotest::TempFolder dir;
    const LxfFont font = ConvertFont(FixtureFont("shapes.ttf"), dir, {.extraRows = 0});
    EXPECT_EQ(font.Header().rows, 13);
    EXPECT_EQ(font.Header().extraRows, 0);
    // With no extra rows "deep" reaches row 0, and the baseline moves up two rows, so the one
    // pixel of "A" lands on row 9.
    EXPECT_TRUE(font.Ink('E', 0, 0));  // "deep" now touches the top row
    EXPECT_TRUE(font.Ink('A', 0, kBaselineRow - 2));
}

TEST(ConversionLayout, AFontWithoutHintsIsScaledAsItStands) {
    // At 36 points a font unit is half a pixel. The boxes are the scaled rectangles widened to
    // whole pixels and the advances are rounded; an auto-hinter would move edges and advances.
    lumotest::TempFolder dir;
    const LxfFont font = ConvertFont(FixtureFont("shapes.ttf"), dir, {.pointSize = 36});
    EXPECT_EQ(font.Header().cellWidth, 6);  // "wide" 0.5 to 6
    EXPECT_EQ(font.Header().rows, 7 + 2);   // "deep" -1.5 to 5
    EXPECT_EQ(font.Header().descent, 2);
    EXPECT_EQ(font.Width('A'), 1);      // advance 1
    EXPECT_EQ(font.Width('C'), 3 + 1);  // advance 3, left edge -1
    EXPECT_EQ(font.Width('E'), 2);      // advance 1.5
}

TEST(ConversionLayout, AnalysisOnlyWritesNothing) {
    lumotest::TempFolder dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    // Running from the scratch folder means any file written at a relative path would show up in
    // it.
    std::filesystem::current_path(dir.Path());
    EXPECT_EQ(FC_TTFtoLXF(FixtureFont("shapes.ttf").c_str(), 72, 2, nullptr, 'A', 0, 0), 0);
    // A font without a Unicode map is refused even when no output is asked for.
    EXPECT_EQ(FC_TTFtoLXF(FixtureFont("symbol.ttf").c_str(), 72, 2, nullptr, 'A', 0, 0), 1);
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(ConversionLayout, AnExistingOutputFileIsReplaced) {
    lumotest::TempFolder dir;
    // The stale 100000-byte file is longer than the new output, so the size check shows the file
    // is replaced and not just overwritten in place.
    lumotest::WriteFile((dir / "font.lxf"), std::vector<uint8_t>(100000, 0xAA));
    const LxfFont font = ConvertFont(FixtureFont("shapes.ttf"), dir);
    EXPECT_EQ(lumotest::ReadBytes((dir / "font.lxf")).size(), 116u + 468u + 468u * kRows * 2);
}

}  // namespace
}  // namespace glyphbake::test
