#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "glyphbake/LxfFile.h"
#include "testing/TempFolder.h"

namespace glyphbake::test {

// A font made by fonts/make_fixtures.py.
std::string FixtureFont(const std::string& name);
// A font from the Debian font packages, relative to /usr/share/fonts/truetype.
std::string SystemFont(const std::string& name);

struct ConvertOptions {
    int pointSize = 72;
    int extraRows = 2;
    int sampleChar = 0;
    bool fixedWidth = false;
};

// Converts the font into a file of the scratch folder and reads it back; fails the test when
// either step fails.
LxfFont ConvertFont(const std::string& ttfPath, const lumotest::TempFolder& dir,
                    const ConvertOptions& options = {});

// The expected cell Image (file bit order) with ink in the given columns and rows, ends included.
std::vector<uint8_t> CellWithInk(const LxfHeader& header, int firstColumn, int lastColumn,
                                 int firstRow, int lastRow);

}  // namespace glyphbake::test
