/*
 * Tests how font files are found and read. TrueTypeFilesIn walks a folder, ListTrueTypeFiles
 * chooses between the FontDir setting and the system's fonts, ListFontFaces reads a face name from
 * each path, and ReadPointSize parses a typed size. The paths from the first two feed
 * ListFontFaces, which drops the fonts it cannot use and sorts the rest by name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "library/FileUtil.h"
#include "library/SettingsStore.h"
#include "settings/FontDirectory.h"
#include "settings/FontFaceList.h"
#include "settings/PointSizeText.h"
#include "testing/TempFolderTest.h"

namespace fs = std::filesystem;

namespace {

const fs::path kPageFonts = FONTPAGE_TEST_FONTS;
const fs::path kGlyphbakeFonts = GLYPHBAKE_TEST_FONTS;

// Turns full paths into names relative to the font folder, so that the expected lists stay short.
std::vector<std::string> NamesOf(const std::vector<std::string>& paths, const fs::path& base) {
    std::vector<std::string> names;
    for (const std::string& path : paths) names.push_back(fs::path(path).lexically_relative(base));
    return names;
}

class FontFilesTest : public lumotest::TempFolderTest {};

TEST_F(FontFilesTest, TheFolderWalkListsRegularTrueTypeFilesInAnyLetterCaseOnly) {
    // Builds a tree holding .ttf files in three letter cases, one nested two deep, a directory
    // named like a font, other extensions, a file reachable only through a linked folder, a
    // symlink loop, a file symlink, a dangling symlink and a FIFO.
    const fs::path fonts = dir / "fonts";
    fs::create_directories(fonts / "sub/deeper");
    fs::create_directories(fonts / "folder.ttf");
    fs::create_directories(dir / "elsewhere");
    for (const char* name : {"a.ttf", "B.TTF", "c.Ttf", "sub/deeper/d.ttf", "e.otf", "f.ttf.bak",
                             "../elsewhere/g.ttf"}) {
        std::ofstream(fonts / name) << "x";
    }
    fs::create_directory_symlink(dir / "elsewhere", fonts / "linked");
    fs::create_directory_symlink(fonts, fonts / "sub/loop");
    fs::create_symlink(fonts / "a.ttf", fonts / "alias.ttf");
    fs::create_symlink(fonts / "gone.ttf", fonts / "dangling.ttf");
    ASSERT_EQ(mkfifo((fonts / "pipe.ttf").c_str(), 0600), 0);

    // Only regular files with a .ttf extension in any case are listed, and a symlink to such a
    // file counts too. The list is sorted by byte value, so 'B.TTF' comes before 'a.ttf'. Linked
    // folders are not entered, so the loop ends and g.ttf is not listed.
    EXPECT_EQ(
        NamesOf(TrueTypeFilesIn(fonts.string()), fonts),
        (std::vector<std::string>{"B.TTF", "a.ttf", "alias.ttf", "c.Ttf", "sub/deeper/d.ttf"}));
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(TrueTypeFilesIn((dir / "missing").string()).empty());
}

TEST_F(FontFilesTest, TheFontDirSettingChoosesTheFolderAndFontconfigServesWithoutIt) {
    // The settings have a Data Locations section without FontDir, so the system's fonts are
    // listed.
    std::ofstream(dir / "settings.ini") << "[Data Locations]\nLibraryDir=/lib\n";
    CLXSettingsStore settings((dir / "settings.ini").string());

    const std::vector<std::string> system = ListTrueTypeFiles(settings);
    // Relies on DejaVu Sans being installed at this path on the test machine.
    EXPECT_NE(
        std::find(system.begin(), system.end(), "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
        system.end());
    EXPECT_TRUE(std::is_sorted(system.begin(), system.end()));
    for (const std::string& path : system) EXPECT_EQ(lumo::LowerExtension(path), ".ttf") << path;

    fs::create_directory(dir / "fonts");
    fs::copy_file(kPageFonts / "book.ttf", dir / "fonts/book.ttf");
    // Once FontDir is set, only that folder is listed.
    settings.WriteString((dir / "fonts").string(), "Data Locations", "FontDir");
    EXPECT_EQ(ListTrueTypeFiles(settings),
              (std::vector<std::string>{(dir / "fonts/book.ttf").string()}));
}

TEST_F(FontFilesTest, FacesAreSortedByNameAndUnusableFontsAreLeftOut) {
    // A font without a Unicode map, one without an English full name and a missing path are
    // dropped. The duplicate book.ttf stays twice.
    const std::vector<FontFace> faces = ListFontFaces({
        (kPageFonts / "slate.ttf").string(),
        (kGlyphbakeFonts / "symbol.ttf").string(),      // no Unicode map
        (kGlyphbakeFonts / "names-none.ttf").string(),  // no English full name
        (kPageFonts / "book-bold.ttf").string(),
        (dir / "missing.ttf").string(),
        (kPageFonts / "book.ttf").string(),
        (kPageFonts / "book.ttf").string(),
    });
    std::vector<std::string> names;
    for (const FontFace& face : faces) names.push_back(face.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Book", "Book", "Book BOLD", "Slate"}));
    // The path must still belong to its own face after sorting.
    EXPECT_EQ(faces[2].path, (kPageFonts / "book-bold.ttf").string());
}

// Leading spaces are skipped and digits are read up to the first other character, so '12pt' gives
// 12 and '007' gives 7. Anything above 32767, no digits, zero or a minus sign gives 0.
TEST(PointSizeTextTest, ReadsLeadingDigitsAndRefusesWhatIsNoSixteenBitSize) {
    const struct {
        const char* text;
        int size;
    } cases[] = {
        {"12", 12},       {"8", 8},
        {" 14", 14},      {"12pt", 12},
        {"12000", 12000}, {"32767", 32767},
        {"32768", 0},     {"65548", 0},
        {"99999999", 0},  {"99999999999999999999999", 0},
        {"abc", 0},       {"", 0},
        {"   ", 0},       {"0", 0},
        {"-12", 0},       {"007", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadPointSize(c.text), c.size) << '"' << c.text << '"';
}

}  // namespace
