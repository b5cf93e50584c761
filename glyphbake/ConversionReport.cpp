/*
 * Prints the conversion report to standard output: a block of the font's names between two rules,
 * one line per character map, the character range, the cell size, the sample glyph's box, and then
 * the sample cell drawn as text. All output goes through printf, and stdout is flushed at the end
 * so the whole report is written out before the call returns.
 */
#include "glyphbake/ConversionReport.h"

#include <cstdio>
#include <optional>
#include <string>

#include "glyphbake/NameRecords.h"

namespace glyphbake {
namespace {

constexpr const char* kRule = "-----------------------------------------------";

// Each name is printed only when FindFontName finds it. A missing full name also drops the " - "
// separator, but the closing rule is always printed.
void PrintNames(FT_Face face) {
    std::printf("%s\n", kRule);
    if (std::optional<std::string> name = FindFontName(face, kNameFullName)) {
        std::printf("%s - ", name->c_str());
    }
    if (std::optional<std::string> version = FindFontName(face, kNameVersion)) {
        std::printf("%s\n\n", version->c_str());
    }
    if (std::optional<std::string> notice = FindFontName(face, kNameCopyright)) {
        std::printf("%s\n\n", notice->c_str());
    }
    if (std::optional<std::string> trademark = FindFontName(face, kNameTrademark)) {
        std::printf("%s", trademark->c_str());
    }
    std::printf("\n%s\n\n", kRule);
}

// Every byte of a row shows all eight of its pixels, also those right of the cell width.
void PrintDrawing(const CellRaster& drawing) {
    // Counts whole bytes, so a 10-pixel cell stored in 2 bytes per row prints 16 characters on
    // each line.
    const int pixelsPerRow = drawing.BytesPerRow() * 8;
    std::string line;
    for (int row = 0; row < drawing.Rows(); ++row) {
        line.clear();
        for (int x = 0; x < pixelsPerRow; ++x) line.push_back(drawing.Ink(x, row) ? '*' : '.');
        std::printf("%s\n", line.c_str());
    }
}

}  // namespace

void PrintConversionReport(FT_Face face, const FontLayout& layout, const GlyphBox& sample,
                           const CellRaster& sampleDrawing) {
    std::printf("glyphbake Version 1.3.5\n");
    PrintNames(face);
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        std::printf("CharMap: %i  Platform %i  Encoding %i\n", i, face->charmaps[i]->platform_id,
                    face->charmaps[i]->encoding_id);
    }
    std::printf("First char: %i  Last char: %i\n", layout.table.firstChar, layout.table.lastChar);
    // The 26.6 values are divided by 64, which truncates toward zero: a lowest bottom of -100
    // prints as -1, not -2.
    std::printf("Font Info: Bitmap Width: %i  Box min y: %i  Height: %i  Number of glyphs: %i\n",
                layout.cellWidth, static_cast<int>(layout.box.lowestBottom / 64), layout.boxHeight,
                static_cast<int>(face->num_glyphs));
    // The fraction is printed as a count of 1/64 pixels, not as decimals: an advance of 672 prints
    // as 10.32, although it is 10.5 pixels.
    std::printf("Glyph Info: xMin: %i  xMax: %i  yMin: %i  yMax: %i  advance: %i.%i\n",
                static_cast<int>(sample.xMin / 64), static_cast<int>(sample.xMax / 64),
                static_cast<int>(sample.yMin / 64), static_cast<int>(sample.yMax / 64),
                static_cast<int>(sample.advance / 64), static_cast<int>(sample.advance % 64));
    PrintDrawing(sampleDrawing);
    std::fflush(stdout);
}

}  // namespace glyphbake
