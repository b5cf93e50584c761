#pragma once

#include "glyphbake/CellRaster.h"
#include "glyphbake/FontLayout.h"
#include "glyphbake/GlyphBox.h"

namespace glyphbake {

// Prints the conversion report to standard output: the font's names, its character maps, the
// character range, the cell, and the sample glyph with its drawing.
void PrintConversionReport(FT_Face face, const FontLayout& layout, const GlyphBox& sample,
                           const CellRaster& sampleDrawing);

}  // namespace glyphbake
