/*
 * Provides helpers for the converter tests. They build paths to the fixture and installed fonts,
 * run FC_TTFtoLXF into the scratch folder and parse the result, and build the cell bytes a test
 * expects for a rectangle of ink.
 */
#include "FontFixtures.h"

#include <gtest/gtest.h>

#include "glyphbake/glyphbake.h"

namespace glyphbake::test {

std::string FixtureFont(const std::string& name) {
    // GLYPHBAKE_TEST_FONTS holds the folder of the generated fixture fonts.
    return std::string(GLYPHBAKE_TEST_FONTS) + "/" + name;
}

std::string SystemFont(const std::string& name) { return "/usr/share/fonts/truetype/" + name; }

LxfFont ConvertFont(const std::string& ttfPath, const lumotest::TempFolder& dir,
                    const ConvertOptions& options) {
    const std::string out = (dir / "font.lxf");
    const int result = FC_TTFtoLXF(ttfPath.c_str(), options.pointSize, options.extraRows,
                                   out.c_str(), options.sampleChar, 0, options.fixedWidth);
    EXPECT_EQ(result, 0) << ttfPath;
    std::string error;
    std::optional<LxfFont> font = LxfFont::ReadFile(out, error);
    // The EXPECT above has already recorded a failed conversion. Throwing here stops the test when
    // the file cannot be parsed, since no font can be returned.
    if (!font) throw std::runtime_error("unreadable LXF file: " + error);
    return *font;
}

std::vector<uint8_t> CellWithInk(const LxfHeader& header, int firstColumn, int lastColumn,
                                 int firstRow, int lastRow) {
    const int bytesPerRow = header.BytesPerRow();
    std::vector<uint8_t> cell(static_cast<std::size_t>(header.glyphBitmapSize));
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            // The pixel at a column sets bit column%8 of byte column/8, so column 9 sets bit 1 of
            // byte 1, which matches the file's bit order.
            cell[row * bytesPerRow + column / 8] |= static_cast<uint8_t>(1u << (column % 8));
        }
    }
    return cell;
}

}  // namespace glyphbake::test
