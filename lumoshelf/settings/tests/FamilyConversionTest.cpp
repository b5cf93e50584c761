/*
 * Tests the font-family helpers. FindStyleFace finds the face of a style next to a chosen regular
 * face. IsOverReaderFontLimit compares a byte count with the reader's limit. ConvertFamily turns
 * the chosen face and its style siblings into reader font files in a folder. It returns the four
 * reader names in the order regular, italic, bold, bold italic, the files it made and whether any
 * file is over the limit. A style that is missing or fails to convert takes the regular file's
 * name, and no file is written for it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "glyphbake/LxfFile.h"
#include "settings/FaceStyleMatch.h"
#include "settings/FamilyConversion.h"
#include "testing/TempFolderTest.h"

namespace fs = std::filesystem;

namespace {

// Folder of sample TrueType files, given by the build as FONTPAGE_TEST_FONTS.
const fs::path kFonts = FONTPAGE_TEST_FONTS;

FontFace Face(const char* name, const char* file) { return {name, (kFonts / file).string()}; }

// Reads back the name in a made file's header. If the read fails, it returns 'unreadable' and the
// error, so the failure shows in the mismatch.
std::string HeaderName(const std::string& path) {
    std::string error;
    const auto font = glyphbake::LxfFont::ReadFile(path, error);
    return font ? font->Header().NameText() : "unreadable: " + error;
}

std::vector<std::string> FileNames(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const std::string& path : paths) names.push_back(fs::path(path).filename());
    return names;
}

// The arguments are the faces, the index of the selected face and the suffix to add to its name.
TEST(FaceStyleMatchTest, MatchesTheStyleNameIgnoringCaseOnlyAndWrapsAfterTheSelection) {
    const std::vector<FontFace> faces = {Face("Book BOLD", "book-bold.ttf"),
                                         Face("Book", "book.ttf"),
                                         Face("book bold italic", "book-bold-italic.ttf"),
                                         Face("Slate", "slate.ttf"),
                                         Face("Slate Demi", "slate-demi.ttf"),
                                         Face("Slate-Bold", "slate-dash-bold.ttf"),
                                         Face("Slate BOLDER", "slate-demi.ttf")};
    // From 'Book' at index 1, the search wants 'Book BOLD' in any letter case. It starts after the
    // selection, passes 'book bold italic' because the whole name must match, and wraps round to
    // index 0.
    EXPECT_EQ(FindStyleFace(faces, 1, " BOLD"), 0u);  // found only after wrapping to the top
    EXPECT_EQ(FindStyleFace(faces, 1, " BOLD ITALIC"), 2u);
    EXPECT_EQ(FindStyleFace(faces, 1, " ITALIC"), std::nullopt);
    // From 'Slate', no name is 'Slate BOLD': 'Slate-Bold' has a dash and 'Slate BOLDER' is longer,
    // so there is no match.
    EXPECT_EQ(FindStyleFace(faces, 3, " BOLD"), std::nullopt);
    // An index equal to the list size, or an empty list, gives no match.
    EXPECT_EQ(FindStyleFace(faces, 7, " BOLD"), std::nullopt);
    EXPECT_EQ(FindStyleFace({}, 0, " BOLD"), std::nullopt);
}

TEST(FontLimitTest, OnlyAFileOverTwoHundredThousandBytesIsOverTheLimit) {
    EXPECT_FALSE(IsOverReaderFontLimit(0));
    // The limit itself is allowed: 200000 bytes is not over and 200001 is.
    EXPECT_FALSE(IsOverReaderFontLimit(200000));
    EXPECT_TRUE(IsOverReaderFontLimit(200001));
}

class FamilyConversionTest : public lumotest::TempFolderTest {};

TEST_F(FamilyConversionTest, AMissingStyleUsesTheRegularFileAndTheOthersAreConverted) {
    const std::vector<FontFace> faces = {Face("Book", "book.ttf"),
                                         Face("Book BOLD", "book-bold.ttf"),
                                         Face("Book BOLD ITALIC", "book-bold-italic.ttf")};
    // The arguments are the base name, the faces, the index of the regular face, the point size
    // and the output folder. There is no Book italic, so the italic slot reuses LARGE.LXF and no
    // LARGEI.LXF is written.
    const FamilyFiles made = ConvertFamily("LARGE", faces, 0, 12, dir);
    ASSERT_TRUE(made.converted);
    EXPECT_EQ(made.readerNames,
              (std::array<std::string, 4>{"LARGE.LXF", "LARGE.LXF", "LARGEB.LXF", "LARGEBI.LXF"}));
    EXPECT_EQ(FileNames(made.madeFiles),
              (std::vector<std::string>{"LARGE.LXF", "LARGEB.LXF", "LARGEBI.LXF"}));
    // Each header name is the point size with 'pt', then the face name.
    EXPECT_EQ(HeaderName(made.madeFiles[0]), "12pt Book");
    EXPECT_EQ(HeaderName(made.madeFiles[1]), "12pt Book BOLD");
    EXPECT_EQ(HeaderName(made.madeFiles[2]), "12pt Book BOLD ITALIC");
    EXPECT_FALSE(made.oversized);
    EXPECT_FALSE(fs::exists(dir / "LARGEI.LXF"));
}

TEST_F(FamilyConversionTest, AStyleThatFailsToConvertFallsBackToTheRegularFont) {
    // broken.ttf holds plain text, so the italic face fails to convert and its slot falls back to
    // SMALL.LXF. 'Slate-Bold' is not 'Paper Bold Italic', so the bold-italic slot falls back too.
    std::ofstream(dir / "broken.ttf") << "not a font";
    const std::vector<FontFace> faces = {Face("Paper", "paper.ttf"),
                                         Face("Paper Bold", "paper-bold.ttf"),
                                         {"Paper Italic", (dir / "broken.ttf").string()},
                                         Face("Slate-Bold", "slate-dash-bold.ttf")};
    const FamilyFiles made = ConvertFamily("SMALL", faces, 0, 10, dir);
    ASSERT_TRUE(made.converted);
    EXPECT_EQ(made.readerNames,
              (std::array<std::string, 4>{"SMALL.LXF", "SMALL.LXF", "SMALLB.LXF", "SMALL.LXF"}));
    EXPECT_EQ(FileNames(made.madeFiles), (std::vector<std::string>{"SMALL.LXF", "SMALLB.LXF"}));
    EXPECT_EQ(HeaderName(made.madeFiles[1]), "10pt Paper Bold");
    EXPECT_FALSE(fs::exists(dir / "SMALLI.LXF"));
}

TEST_F(FamilyConversionTest, AFailedRegularFaceMakesNothingAndALargeSizeIsFlagged) {
    const std::vector<FontFace> faces = {Face("Book", "book.ttf"),
                                         Face("Book BOLD", "book-bold.ttf")};
    // A cell over 255 pixels wide: the converter refuses it.
    const FamilyFiles refused = ConvertFamily("LARGE", faces, 0, 2000, dir);
    EXPECT_FALSE(refused.converted);
    EXPECT_TRUE(refused.madeFiles.empty());
    // A refused regular face leaves the folder empty, with no partial files.
    EXPECT_TRUE(fs::is_empty(dir));
    // Index 2 is past the two faces, so nothing is converted.
    EXPECT_FALSE(ConvertFamily("LARGE", faces, 2, 12, dir).converted);

    // At 600 pt the converter still succeeds, but the regular file is larger than
    // kReaderFontLimitBytes, and that sets oversized.
    const FamilyFiles large = ConvertFamily("LARGE", faces, 0, 600, dir);
    ASSERT_TRUE(large.converted);
    EXPECT_GT(fs::file_size(large.madeFiles[0]), kReaderFontLimitBytes);
    EXPECT_TRUE(large.oversized);
}

}  // namespace
