/*
 * Runs the two library operations inside a FontSession and turns each ConversionError or
 * allocation failure into an integer result. Convert checks for a Unicode map, sets the size,
 * scans the glyph extremes, builds the code table, lays out the cell, draws the sample, and then
 * prints the report and writes the LXF file when asked. Each step needs the face state left by the
 * step before it. QueryName copies the full name into the caller's buffer and reports whether a
 * Unicode map exists.
 */
#include "glyphbake/FontConverter.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "glyphbake/CellRaster.h"
#include "glyphbake/ConversionError.h"
#include "glyphbake/ConversionReport.h"
#include "glyphbake/FontLayout.h"
#include "glyphbake/FontSession.h"
#include "glyphbake/GlyphBox.h"
#include "glyphbake/GlyphTable.h"
#include "glyphbake/LxfOutput.h"
#include "glyphbake/NameRecords.h"

namespace glyphbake {
namespace {

// Dots per inch for both axes. At 100 dpi a 12-point size gives 12*100/72, about 16.7 pixels per
// em.
constexpr FT_UInt kResolution = 100;

// Sizes below 1 are refused before FreeType sees them. The size is passed in 26.6 points, hence
// the factor of 64.
void SetPointSize(FT_Face face, int pointSize) {
    if (pointSize < 1 ||
        FT_Set_Char_Size(face, 0, FT_F26Dot6{pointSize} * 64, kResolution, kResolution) != 0) {
        throw ConversionError{"could not set point size"};
    }
}

// Draws the sample glyph at the cell's bottom-left corner, for the report only.
GlyphBox DrawSample(FT_Library library, FT_Face face, int32_t glyph, CellRaster& cell) {
    const std::optional<GlyphBox> box = LoadGlyph(face, static_cast<unsigned>(glyph));
    // A sample that fails to load leaves the cell blank and reports an all-zero box.
    if (!box) return {};
    // Only outlines can be rendered; a glyph in any other format reports its box with an empty
    // drawing.
    if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        cell.Render(library, face->glyph->outline, -box->xMin, -box->yMin);
    }
    return *box;
}

int Convert(const ConversionRequest& request) {
    FontSession session(request.ttfPath);
    FT_Face face = session.Face();
    const CharacterMaps maps = FindCharacterMaps(face);
    if (maps.unicode == nullptr) {
        throw ConversionError{"Sorry, but this font doesn't contain any Unicode mapping table"};
    }
    // Only the low 16 bits of the size and of the sample code count.
    const int pointSize = static_cast<int16_t>(request.pointSize);
    // A sample code of 65600 wraps to 64 and is accepted; any code whose low 16 bits reach 512 is
    // refused.
    const int sampleChar = static_cast<uint16_t>(request.sampleChar);
    if (sampleChar >= kCodeCount) throw ConversionError{"Sample character out of range"};
    SetPointSize(face, pointSize);

    // The size must already be set here, because LoadGlyph scales every glyph at the face's
    // current size.
    const FontBox box = ScanFontBox(face);
    const GlyphTable table = BuildGlyphTable(face, maps);
    const FontLayout layout = LayoutFont(box, table, request.extraRows);
    // The cell is drawn once, by DrawSample, and the same raster goes to both the report and
    // WriteLxfFile.
    CellRaster cell(layout.rows, layout.cellWidth);
    const GlyphBox sample =
        DrawSample(session.Library(), face, layout.table.entries[sampleChar], cell);
    if (request.printReport) PrintConversionReport(face, layout, sample, cell);

    if (request.outPath != nullptr) {
        const LxfOutputOptions options{.pointSize = pointSize,
                                       .extraRows = request.extraRows,
                                       .fixedWidth = request.fixedWidth};
        WriteLxfFile(request.outPath, session.Library(), face, layout, options, cell);
    }
    // The file is complete by now; a face that will not close is still reported.
    return session.CloseFace();
}

int QueryName(const char* ttfPath, char* nameBuf, int nameBufLen) {
    FontSession session(ttfPath);
    // The buffer length goes with the query; the copy below writes the name together with its
    // terminating zero.
    const std::optional<std::string> name = FindFontName(session.Face(), kNameFullName, nameBufLen);
    if (!name) throw ConversionError{"Could not find face name"};
    if (nameBuf != nullptr && nameBufLen > 0) {
        std::memcpy(nameBuf, name->c_str(), name->size() + 1);
    }
    // Checked after the name, so a face without a Unicode map still hands back its name, with
    // result 1.
    const bool hasUnicodeMap = FindCharacterMaps(session.Face()).unicode != nullptr;
    // A face that fails to close returns FreeType's own error code in place of 0 or 1.
    if (FT_Error error = session.CloseFace()) return error;
    return hasUnicodeMap ? 0 : 1;
}

}  // namespace

int ConvertTrueTypeFont(const ConversionRequest& request) {
    try {
        return Convert(request);
    } catch (const ConversionError& error) {
        // The system's reason is left in errno for the caller, or 0 when no file was involved.
        // Every failure returns 1; engine codes are not passed on from here.
        errno = error.systemError;
        return 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

int QueryFaceName(const char* ttfPath, char* nameBuf, int nameBufLen) {
    try {
        return QueryName(ttfPath, nameBuf, nameBufLen);
    } catch (const ConversionError& error) {
        // Unlike the conversion, the engine's own error code is returned when there is one, so a
        // font that will not open yields FreeType's code.
        return error.engineError != 0 ? error.engineError : 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

}  // namespace glyphbake
