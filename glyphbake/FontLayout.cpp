/*
 * Turns the font's extremes and code range into the cell size, refusing any layout that is empty,
 * too wide, without rows, or that would give too large a file.
 */
#include "glyphbake/FontLayout.h"

#include "glyphbake/ConversionError.h"
#include "glyphbake/LxfFile.h"

namespace glyphbake {

FontLayout LayoutFont(const FontBox& box, const GlyphTable& table, int extraRows) {
    // Division drops partial pixels: a widest box of 700 (10.9 pixels) gives a 10-pixel cell.
    // Working in 64 bits keeps the checks free of overflow until the final casts.
    const int64_t width = box.widest / 64;
    const int64_t height = box.tallest / 64;
    const int64_t rows = height + extraRows;
    if (width == 0 || height == 0) throw ConversionError{"Font has no glyph to draw"};
    if (width > kWidestCell) throw ConversionError{"Character cell is wider than 255 pixels"};
    if (rows < 1) throw ConversionError{"Character cell has no rows"};
    // Mirrors the LXF layout: header, one width byte per code, and one image per code. For codes
    // 32 to 126 with 16 rows of 2 bytes: 116 + 95 + 95*16*2 = 3251 bytes.
    const int64_t charCount = int64_t{table.lastChar} - table.firstChar + 1;
    const int64_t fileSize =
        int64_t{LXF_HEADER_SIZE} + charCount + charCount * rows * ((width + 7) / 8);
    if (fileSize > kLargestFile) throw ConversionError{"Font file would be larger than 8 MB"};

    return FontLayout{.box = box,
                      .table = table,
                      .cellWidth = static_cast<int>(width),
                      .boxHeight = static_cast<int>(height),
                      .rows = static_cast<int>(rows)};
}

}  // namespace glyphbake
