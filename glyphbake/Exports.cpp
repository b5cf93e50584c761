/*
 * Exposes the two library entry points with C linkage. Arguments pass through unchanged, except
 * that the two flag integers become bools, where any nonzero value counts as true.
 */
#include "glyphbake/FontConverter.h"
#include "glyphbake/glyphbake.h"

extern "C" {

int FC_TTFtoLXF(const char* ttfPath, int pointSize, int extraRows, const char* outPath,
                int sampleChar, int printReport, int fixedWidth) {
    // Designated initializers must follow the member order of ConversionRequest, or the code does
    // not compile.
    return glyphbake::ConvertTrueTypeFont({.ttfPath = ttfPath,
                                           .pointSize = pointSize,
                                           .extraRows = extraRows,
                                           .outPath = outPath,
                                           .sampleChar = sampleChar,
                                           .printReport = printReport != 0,
                                           .fixedWidth = fixedWidth != 0});
}

int FC_GetFaceName(const char* ttfPath, char* nameBuf, int nameBufLen) {
    return glyphbake::QueryFaceName(ttfPath, nameBuf, nameBufLen);
}
}
