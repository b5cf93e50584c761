// Fonts from the Debian font packages, converted at the reader fonts page's settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "FontFixtures.h"

namespace glyphbake::test {
namespace {

// Copies the glyph bytes so that EXPECT_EQ can compare two glyphs and print them on failure.
std::vector<uint8_t> ImageOf(const LxfFont& font, int code) {
    const std::span<const uint8_t> image = font.Image(code);
    return std::vector<uint8_t>(image.begin(), image.end());
}

bool HasInk(const LxfFont& font, int code) {
    return std::ranges::any_of(font.Image(code), [](uint8_t byte) { return byte != 0; });
}

// The cell rows that hold ink of the code, top row first.
std::pair<int, int> InkRows(const LxfFont& font, int code) {
    // Both stay -1 when the code has no ink at all.
    int top = -1;
    int bottom = -1;
    for (int row = 0; row < font.Header().rows; ++row) {
        for (int x = 0; x < font.Header().cellWidth; ++x) {
            if (font.Ink(code, x, row)) {
                if (top < 0) top = row;
                bottom = row;
            }
        }
    }
    return {top, bottom};
}

class RealFont : public testing::TestWithParam<const char*> {
protected:
    lumotest::TempFolder dir;
    // dir is declared before font, so it already exists when font's initialiser converts the
    // parameter's font into it at 12 points, once per test.
    LxfFont font = ConvertFont(SystemFont(GetParam()), dir, {.pointSize = 12});
};

TEST_P(RealFont, LatinTextSharesOneBaseline) {
    const LxfHeader& Header = font.Header();
    EXPECT_GE(Header.firstChar, 1);
    EXPECT_LE(Header.firstChar, 32);
    EXPECT_GT(Header.lastChar, 255);
    EXPECT_LE(Header.lastChar, 511);
    // The space must be blank yet still advance the pen.
    EXPECT_FALSE(HasInk(font, ' '));
    EXPECT_GT(font.Width(' '), 0);

    // The lowest row above the descent: with 16 rows and descent 4 it is 16 - 1 - 4 = 11, where H,
    // x, z and E must end and below which p must reach.
    const int baselineRow = Header.rows - 1 - Header.descent;
    for (int code : {'H', 'x', 'z', 'E'})
        EXPECT_EQ(InkRows(font, code).second, baselineRow) << code;
    EXPECT_GT(InkRows(font, 'p').second, baselineRow);
    // 12 points at 100 dpi are about 16.7 pixels per em; capitals are 10 to 13 of them.
    const auto [capTop, capBottom] = InkRows(font, 'H');
    EXPECT_GE(capBottom - capTop + 1, 10);
    EXPECT_LE(capBottom - capTop + 1, 13);
}

TEST_P(RealFont, SubstitutedCodesAreTheirSourceGlyphs) {
    // Each code must be a byte-for-byte copy of its source glyph, width included.
    const std::pair<int, int> substitutes[] = {{130, ','}, {138, '_'}, {152, '~'}, {154, '_'}};
    for (const auto& [code, source] : substitutes) {
        EXPECT_EQ(ImageOf(font, code), ImageOf(font, source)) << code;
        EXPECT_EQ(font.Width(code), font.Width(source)) << code;
    }
    // Through the Roman map: the double quotes and the dashes.
    for (int code : {147, 148, 150, 151}) EXPECT_TRUE(HasInk(font, code)) << code;
    // The two quotes must come out as different glyphs, and so must the two dashes.
    EXPECT_NE(ImageOf(font, 147), ImageOf(font, 148));
    EXPECT_NE(ImageOf(font, 150), ImageOf(font, 151));
}

TEST_P(RealFont, FixedWidthMakesEveryCodeTheCellWidth) {
    lumotest::TempFolder fixedDir;
    const LxfFont fixed =
        ConvertFont(SystemFont(GetParam()), fixedDir, {.pointSize = 12, .fixedWidth = true});
    for (int code = fixed.Header().firstChar; code <= fixed.Header().lastChar; ++code) {
        // ASSERT stops at the first wrong code instead of reporting every code in the range.
        ASSERT_EQ(fixed.Width(code), fixed.Header().cellWidth) << code;
    }
    // Fixed width changes only the widths: the bitmap of g matches the proportional conversion.
    EXPECT_EQ(ImageOf(fixed, 'g'), ImageOf(font, 'g'));
}

// Every TEST_P runs once for each of these five font paths.
INSTANTIATE_TEST_SUITE_P(DebianFonts, RealFont,
                         testing::Values("dejavu/DejaVuSans.ttf", "dejavu/DejaVuSerif-Italic.ttf",
                                         "liberation/LiberationSans-Regular.ttf",
                                         "liberation/LiberationMono-Bold.ttf",
                                         "freefont/FreeSerif.ttf"));

}  // namespace
}  // namespace glyphbake::test
