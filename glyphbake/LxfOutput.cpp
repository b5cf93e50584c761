/*
 * Writes an LXF bitmap font in three parts, in this order: the header, one width byte per code
 * from firstChar to lastChar, and then one cell bitmap per code in the same order. WriteLxfFile
 * builds the header with MakeLxfHeader and sends it through a single CheckedFile. It then writes
 * the width table from WidthTable. For each code, DrawCell clears the caller's CellRaster and
 * redraws it, and the cell's bytes are bit-reversed before they are written. The one raster is
 * reused for every code, so each cell must be cleared before it is drawn.
 */
#include "glyphbake/LxfOutput.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "glyphbake/CheckedFile.h"
#include "glyphbake/NameRecords.h"

namespace glyphbake {
namespace {

// Gives one byte per code in the table range. In fixed-width mode every byte is the cell width.
// Otherwise the byte comes from the glyph's loaded box, and it is 0 when the code has no glyph or
// the glyph fails to load.
std::vector<uint8_t> WidthTable(FT_Face face, const FontLayout& layout, bool fixedWidth) {
    std::vector<uint8_t> widths;
    widths.reserve(static_cast<std::size_t>(layout.CharCount()));
    for (int code = layout.table.firstChar; code <= layout.table.lastChar; ++code) {
        if (fixedWidth) {
            widths.push_back(static_cast<uint8_t>(layout.cellWidth));
            continue;
        }
        // Entries are indexed by character code, and glyph index 0 means the code has no glyph.
        const int32_t glyph = layout.table.entries[code];
        const std::optional<GlyphBox> box =
            glyph != 0 ? LoadGlyph(face, static_cast<unsigned>(glyph)) : std::nullopt;
        widths.push_back(box ? AdvanceWidthByte(*box) : 0);
    }
    return widths;
}

// Draws the glyph with its left edge at or right of column 0 and the font's lowest bottom on
// the cell's bottom row, so that every glyph shares one baseline.
void DrawCell(FT_Library library, FT_Face face, const FontLayout& layout, int32_t glyph,
              CellRaster& cell) {
    cell.Clear();
    if (glyph == 0) return;
    const std::optional<GlyphBox> box = LoadGlyph(face, static_cast<unsigned>(glyph));
    if (!box || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return;
    // Only a negative left edge moves the glyph. For example, an xMin of -128 (-2 px in 26.6
    // units) shifts it 128 right, so its ink starts at column 0.
    const FT_Pos shiftRight = box->xMin < 0 ? -box->xMin : 0;
    cell.Render(library, face->glyph->outline, shiftRight, -layout.box.lowestBottom);
}

}  // namespace

uint8_t AdvanceWidthByte(const GlyphBox& glyph) {
    // The advance is in 26.6 units and rounds to the nearest pixel, so 160 becomes (160+32)/64 =
    // 3. The left edge truncates toward zero, so -128 becomes -2 and widens the width to 5.
    const long advance = (glyph.advance + 32) / 64;
    const long left = glyph.xMin / 64;
    const long width = left < 0 ? advance - left : advance;
    const long right = glyph.xMax / 64;
    // A right edge of 200 px reads as -56 when taken as a signed byte, so in that case the
    // advance-based width wins.
    const bool rightIsFurther = static_cast<int8_t>(right) >= static_cast<int8_t>(width);
    return static_cast<uint8_t>(rightIsFurther ? right : width);
}

LxfHeader MakeLxfHeader(FT_Face face, const FontLayout& layout, const LxfOutputOptions& options) {
    LxfHeader header;
    // The name is written only when a usable full-name record exists, and otherwise the field is
    // left as constructed. snprintf cuts the text to fit the field and always ends it with a NUL.
    if (std::optional<std::string> name = FindFontName(face, kNameFullName)) {
        std::snprintf(header.name.data(), header.name.size(), "%ipt %s", options.pointSize,
                      name->c_str());
    }
    header.glyphBitmapSize = layout.CellBytes();
    header.pointSize = options.pointSize;
    header.rows = layout.rows;
    header.cellWidth = layout.cellWidth;
    header.firstChar = layout.table.firstChar;
    header.lastChar = layout.table.lastChar;
    // The bitmaps follow the 116-byte header and one width byte per code. For codes 44 to 511 that
    // is 511-44+117 = 584, which equals 116 + 468.
    header.bitmapOffset = layout.table.lastChar - layout.table.firstChar + 117;
    // The lowest bottom in 26.6 units becomes whole pixels, truncated, so -192 gives a descent of
    // 3.
    header.descent = static_cast<int32_t>(std::labs(layout.box.lowestBottom / 64));
    header.extraRows = options.extraRows;
    return header;
}

void WriteLxfFile(const char* path, FT_Library library, FT_Face face, const FontLayout& layout,
                  const LxfOutputOptions& options, CellRaster& cell) {
    const LxfHeader header = MakeLxfHeader(face, layout, options);
    // Every write goes through this one file, and the part order must match the offsets in the
    // header.
    CheckedFile file(path);
    file.Write(EncodeLxfHeader(header));
    file.Write(WidthTable(face, layout, options.fixedWidth));
    for (int code = layout.table.firstChar; code <= layout.table.lastChar; ++code) {
        DrawCell(library, face, layout, layout.table.entries[code], cell);
        // Reversing the bits puts the leftmost pixel in bit 0 of each byte, which is the order the
        // file stores.
        cell.ReverseBitOrder();
        file.Write(cell.Bytes());
    }
    file.Finish();
}

}  // namespace glyphbake
