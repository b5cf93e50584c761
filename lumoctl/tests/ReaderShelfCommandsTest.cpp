// lumoctl device titles, copy-to-library and keep, and the category commands they rely on, run as
// the program against a simulated reader that holds titles no library sent.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "library/LXLibraryDoc.h"
#include "library/LibraryFile.h"
#include "lumosim/Simulator.h"
#include "testing/ChildProcess.h"
#include "testing/EditionBuilder.h"
#include "testing/TempFolderTest.h"

namespace fs = std::filesystem;
using namespace lumotest;

namespace {

// Builds an edition with a page of pageBytes 'p' characters, so its size grows with pageBytes, and
// an info entry naming title, author, url, owner and genre. Tests compare saved files against a
// second call with the same arguments, so equal arguments must build equal bytes.
std::string Edition(const std::string& name, const std::string& owner,
                    const std::string& genre = "Sea", std::size_t pageBytes = 2000) {
    EditionBuilder edition;
    edition.entries = {{"page", std::string(pageBytes, 'p')},
                       {"info",
                        "Title=" + name + "\nAuthor=Writer of " + name + "\nurl=ebook:" + name +
                            "\nusername=" + owner + "\ngenre=" + genre + "\n",
                        2}};
    return edition.Build();
}

class ReaderShelfCommands : public TempFolderTest {
protected:
    // The settings point the library, its file, its Books folder and the auto-add folder into
    // dir/lib. The seeded folder stands for titles from another computer, sorted into owner
    // folders.
    void SetUp() override {
        fs::create_directories(dir / "flash");
        fs::create_directories(dir / "lib/Books");
        std::ofstream(dir / "settings.ini")
            << "[Data Locations]\nLibraryDir=" << (dir / "lib").string()
            << "\nLibraryFile=library.lxl\nBookDir=" << (dir / "lib/Books").string()
            << "\nAutoAddDir=" << (dir / "lib/AutoAdd").string() << "\n";
        // Titles bought on another computer: in owner folders, one with its annotations.
        WriteFile(dir / "elsewhere/ann/moby.lx", Edition("moby", "ann"));
        WriteFile(dir / "elsewhere/ann/moby.la", "annotations");
        WriteFile(dir / "elsewhere/bob/emma.lx", Edition("emma", "bob", "Novels"));
    }
    // Stops the simulator at the end of each test.
    void TearDown() override { reader.reset(); }

    // change adjusts the defaults before start. Any earlier simulator is stopped first, so two
    // never run on the same flash folder at once.
    void StartReader(const std::function<void(lumosim::SimulatorOptions&)>& change = {}) {
        lumosim::SimulatorOptions options;
        options.flash = dir / "flash";
        options.identifier = "SHELF-1";
        options.seedTitles = dir / "elsewhere";
        if (change) change(options);
        reader.reset();
        reader = std::make_unique<lumosim::Simulator>(options);
        reader->Start();
    }

    CommandRun Lumoctl(const std::string& arguments) {
        // --port is given only once a reader is running, so library-only tests run without one.
        const std::string port = reader ? " --port '" + reader->DevicePath() + "'" : "";
        return RunCommand(std::string(LUMOCTL_PATH) + " --settings '" +
                          (dir / "settings.ini").string() + "'" + port + " " + arguments);
    }
    nlohmann::json Titles() {
        const CommandRun run = Lumoctl("device titles --json");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // Parsing starts at the first '{', skipping any text before the JSON.
        return nlohmann::json::parse(run.output.substr(run.output.find('{')));
    }
    LibraryContents Library() {
        LibraryContents contents;
        std::string error;
        // A library that fails to load is reported and returns empty contents.
        EXPECT_TRUE(LoadLibrary(ReadFile(dir / "lib/library.lxl"), contents, error)) << error;
        return contents;
    }
    // Every file under the library folder, relative to it.
    std::vector<std::string> LibraryFiles() {
        std::vector<std::string> files;
        // The lock file is left out so tests compare only stored titles and the library file,
        // sorted for a fixed order.
        for (const auto& entry : fs::recursive_directory_iterator(dir / "lib"))
            if (entry.is_regular_file() && entry.path().filename() != "library.lxl.lock")
                files.push_back(fs::relative(entry.path(), dir / "lib").string());
        std::sort(files.begin(), files.end());
        return files;
    }
    std::unique_ptr<lumosim::Simulator> reader;
};

TEST_F(ReaderShelfCommands, CategoriesAreMadeKeptAndFiledWithoutAWindow) {
    WriteFile(dir / "moby.lx", Edition("moby", "ann"));
    ASSERT_EQ(Lumoctl("library add '" + (dir / "moby.lx").string() + "'").exitCode, 0);
    const CommandRun add = Lumoctl("library category add Holiday");
    ASSERT_EQ(add.exitCode, 0) << add.output;
    ASSERT_EQ(Lumoctl("library category add Beach --parent Holiday").exitCode, 0);
    // A category name that already exists and an unknown parent are both refused.
    EXPECT_NE(Lumoctl("library category add Holiday").exitCode, 0);
    EXPECT_NE(Lumoctl("library category add X --parent Nowhere").exitCode, 0);
    ASSERT_EQ(Lumoctl("library category keep Beach on").exitCode, 0);
    // The built-in <All> category cannot be kept.
    const CommandRun fixed = Lumoctl("library category keep '<All>' on");
    EXPECT_NE(fixed.exitCode, 0);
    EXPECT_NE(fixed.output.find("built in"), std::string::npos) << fixed.output;
    const CommandRun filed = Lumoctl("library categorise 0 --category Beach");
    ASSERT_EQ(filed.exitCode, 0) << filed.output;
    // Only index 0 exists, so 7 is refused.
    EXPECT_NE(Lumoctl("library categorise 7 --category Beach").exitCode, 0);

    const LibraryContents library = Library();
    const CLXCategoryListNode* beach = nullptr;
    // Beach is found as the first child of Holiday.
    for (const auto& node : library.categories)
        if (node->category.name == "Holiday") beach = node->children.at(0).get();
    ASSERT_NE(beach, nullptr);
    EXPECT_EQ(beach->category.name, "Beach");
    EXPECT_TRUE(beach->category.keepOnReader);
    EXPECT_EQ(library.cards.at(0).categories, std::vector<std::string>{beach->category.id});
    EXPECT_NE(Lumoctl("library categories")
                  .output.find("Beach\t" + beach->category.id + "\t(kept on the reader)"),
              std::string::npos);

    ASSERT_EQ(Lumoctl("library category keep Beach off").exitCode, 0);
    EXPECT_FALSE(Library().categories.back()->children.at(0)->category.keepOnReader);
}

TEST_F(ReaderShelfCommands, TitlesFromElsewhereAreListedAndCopiedHomeOnce) {
    StartReader();
    nlohmann::json shelf = Titles();
    ASSERT_EQ(shelf["titles"].size(), 2u);
    EXPECT_EQ(shelf["reader"], "SHELF-1");
    EXPECT_GT(shelf["flashFree"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(shelf["titles"][1]["filename"], "moby.lx");
    // la is true because moby.la sits beside moby.lx in the seeded folder.
    EXPECT_EQ(shelf["titles"][1]["la"], true);
    EXPECT_EQ(shelf["titles"][1]["inLibrary"], false);

    const CommandRun copy = Lumoctl("device copy-to-library --missing");
    ASSERT_EQ(copy.exitCode, 0) << copy.output;
    EXPECT_NE(copy.output.find("Copied 2 titles to the library. 1 markup file came with them."),
              std::string::npos)
        << copy.output;
    // The edition goes under its owner's folder, ann, while its markup goes under the reader's
    // identifier, SHELF-1.
    EXPECT_EQ(ReadFile(dir / "lib/Books/ann/moby.lx"), Edition("moby", "ann"));
    EXPECT_EQ(ReadFile(dir / "lib/Books/SHELF-1/moby.la"), "annotations");
    const LibraryContents library = Library();
    ASSERT_EQ(library.cards.size(), 2u);
    EXPECT_EQ(library.cards[1].markups.size(), 1u);

    shelf = Titles();
    EXPECT_EQ(shelf["titles"][0]["inLibrary"], true);
    EXPECT_EQ(shelf["titles"][1]["inLibrary"], true);
    // Titles already in the library are counted and not fetched again, and the run still exits 0.
    const CommandRun again = Lumoctl("device copy-to-library 0 1");
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("2 titles were already in the library and not fetched again"),
              std::string::npos)
        << again.output;
    // With neither indices nor --missing, the command fails.
    EXPECT_NE(Lumoctl("device copy-to-library").exitCode, 0);
}

TEST_F(ReaderShelfCommands, HostileListsAndFilesAreRefusedAndNothingLeavesTheBookFolder) {
    // The reader's list as a hostile reader gives it: names that climb out, a name the library
    // cannot store, duplicates, a size that lies and a file that is no edition.
    WriteFile(dir / "flash/liar.lx", Edition("liar", "ann"));
    WriteFile(dir / "flash/junk.lx", "not an edition at all");
    WriteFile(dir / "flash/good.lx", Edition("good", "ann"));
    const std::string goodSize = std::to_string(Edition("good", "ann").size());
    // Builds one reader list entry with the given file name, listed size and url, all owned by
    // ann.
    const auto line = [](int i, const std::string& file, const std::string& size,
                         const std::string& url) {
        return "Title" + std::to_string(i) + "=filename=\"" + file + "\" size=\"" + size +
               "\" LA=\"no\" LH=\"no\" LN=\"no\" title=\"" + file +
               "\" author=\"\" publisher=\"\" url=\"" + url + "\" username=\"ann\"\r\n";
    };
    // Entries 3 and 4 name the same file in different case. Entry 5 lists 99 bytes for a larger
    // file, and entry 6 points at a file that is no edition. The list ends with a NUL byte.
    WriteFile(dir / "titles.txt",
              "Version=1.0\r\nTITLECOUNT=7\r\n" + line(0, "../../outside.lx", "10", "ebook:o") +
                  line(1, "..\\\\win.lx", "10", "ebook:w") + line(2, "star*.lx", "10", "ebook:s") +
                  line(3, "good.lx", goodSize, "ebook:good") +
                  line(4, "GOOD.lx", goodSize, "ebook:good2") +
                  line(5, "liar.lx", "99", "ebook:liar") + line(6, "junk.lx", "21", "ebook:junk") +
                  std::string(1, '\0'));
    StartReader([&](lumosim::SimulatorOptions& options) {
        options.seedTitles.clear();
        options.titleList = dir / "titles.txt";
    });
    const CommandRun copy = Lumoctl("device copy-to-library 0 1 2 3 4 5 6");
    // Refusals give exit 1 even though good.lx was still copied.
    EXPECT_EQ(copy.exitCode, 1) << copy.output;
    for (const char* named : {"../../outside.lx: The reader names this file with a path",
                              "star*.lx: The library cannot store",
                              "GOOD.lx: The reader lists this file more than once",
                              "liar.lx: The reader listed 99 bytes",
                              "junk.lx: The file the reader sent is not a Lumo eBook edition"})
        EXPECT_NE(copy.output.find(named), std::string::npos) << named << "\n" << copy.output;
    // Only good.lx is stored, in its owner's folder, and nothing lands outside lib.
    EXPECT_EQ(LibraryFiles(), (std::vector<std::string>{"Books/ann/good.lx", "library.lxl"}));
    ASSERT_EQ(Library().cards.size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "outside.lx"));
}

TEST_F(ReaderShelfCommands, AReaderThatFailsInTheMiddleOfACopyLeavesNoHalfTitle) {
    StartReader([](lumosim::SimulatorOptions& options) { options.abortAfter = 1000; });
    const std::vector<std::string> before = LibraryFiles();
    const CommandRun copy = Lumoctl("device copy-to-library --missing");
    EXPECT_EQ(copy.exitCode, 1) << copy.output;
    // The simulator breaks off during the copy.
    EXPECT_NE(copy.output.find("the copy stopped"), std::string::npos) << copy.output;
    // No partial file of either title is left in the library.
    EXPECT_EQ(LibraryFiles(), (std::vector<std::string>{"library.lxl"}));
    EXPECT_TRUE(Library().cards.empty());
}

TEST_F(ReaderShelfCommands, FreeFlashTheStatusCannotTellIsSaidAndNotGuessed) {
    const struct {
        const char* line;
        const char* said;
    } cases[] = {
        {"", "does not say how much flash is free"},
        {"FLASHFREE=\"-40\"\r\n", "negative free flash (-40)"},
        {"FLASHFREE=\"99999999999\"\r\n", "cannot be right (99999999999)"},
        {"FLASHFREE=\"lots\"\r\n", "cannot be right (lots)"},
    };
    for (const auto& c : cases) {
        // Each case replaces the status file and starts a fresh reader that reports it.
        WriteFile(dir / "status.txt", std::string("DEVICEID=\"SHELF-1\"\r\n") + c.line);
        StartReader(
            [&](lumosim::SimulatorOptions& options) { options.statusFile = dir / "status.txt"; });
        const nlohmann::json shelf = Titles();
        EXPECT_TRUE(shelf["flashFree"].is_null()) << c.line;
        // value() gives "" when flashProblem is missing, so a missing explanation fails here too.
        EXPECT_NE(shelf.value("flashProblem", "").find(c.said), std::string::npos)
            << c.line << shelf.dump();
    }
}

TEST_F(ReaderShelfCommands, AKeptCategoryGoesWithinTheFreeFlashAndNeverMore) {
    for (const char* name : {"one", "two", "three"}) {
        WriteFile(dir / (std::string(name) + ".lx"), Edition(name, "ann", "Poems", 4000));
        ASSERT_EQ(
            Lumoctl("library add '" + (dir / (std::string(name) + ".lx")).string() + "'").exitCode,
            0);
    }
    // Room for one of them beside the titles from elsewhere.
    const std::uint64_t seeded =
        Edition("moby", "ann").size() + 11 + Edition("emma", "bob", "Novels").size();
    StartReader([&](lumosim::SimulatorOptions& options) {
        // The flash holds the seeded titles plus one Poems title with 100 bytes to spare, so a
        // second of the roughly equal-sized titles cannot fit.
        options.flashSize = seeded + Edition("one", "ann", "Poems", 4000).size() + 100;
    });
    const CommandRun dry = Lumoctl("device keep Poems --dry-run");
    ASSERT_EQ(dry.exitCode, 0) << dry.output;
    EXPECT_NE(dry.output.find("would send 1 title,"), std::string::npos) << dry.output;
    EXPECT_NE(dry.output.find("2 do not fit"), std::string::npos) << dry.output;
    // --dry-run only reports and sends nothing.
    EXPECT_FALSE(fs::exists(dir / "flash/one.lx"));

    const CommandRun keep = Lumoctl("device keep Poems");
    ASSERT_EQ(keep.exitCode, 0) << keep.output;
    EXPECT_NE(keep.output.find("Sent 1 title of the kept categories to the reader. 2 titles did "
                               "not fit in its free flash."),
              std::string::npos)
        << keep.output;
    EXPECT_TRUE(fs::exists(dir / "flash/one.lx"));
    EXPECT_FALSE(fs::exists(dir / "flash/two.lx"));
    // What went is on the reader now; nothing of it goes twice, and nothing was removed.
    const CommandRun again = Lumoctl("device keep Poems");
    // one.lx is already on the reader, so nothing goes again.
    EXPECT_NE(again.output.find("No title of the kept categories was sent"), std::string::npos)
        << again.output;
    // The seeded titles stay; keeping only adds.
    EXPECT_TRUE(fs::exists(dir / "flash/moby.lx"));
}

TEST_F(ReaderShelfCommands, ASendThatDoesNotFitSaysSoBeforeAnythingIsSent) {
    WriteFile(dir / "big.lx", Edition("big", "ann", "Sea", 20000));
    WriteFile(dir / "small.lx", Edition("small", "ann", "Sea", 100));
    StartReader([&](lumosim::SimulatorOptions& options) {
        options.seedTitles.clear();
        // 5000 bytes fits the small edition but not the one with a 20000-byte page.
        options.flashSize = 5000;
    });
    const std::string files =
        " '" + (dir / "big.lx").string() + "' '" + (dir / "small.lx").string() + "'";
    const CommandRun refused = Lumoctl("device send" + files);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("This will not fit on the reader: it needs "), std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find("--what-fits"), std::string::npos) << refused.output;
    // The refusal comes before anything is sent, so the flash stays empty.
    EXPECT_TRUE(fs::is_empty(dir / "flash"));
    // --what-fits sends only the titles that fit.
    const CommandRun fits = Lumoctl("device send --what-fits" + files);
    ASSERT_EQ(fits.exitCode, 0) << fits.output;
    EXPECT_TRUE(fs::exists(dir / "flash/small.lx"));
    EXPECT_FALSE(fs::exists(dir / "flash/big.lx"));
}

// A reader with 10,000 titles from elsewhere and a full flash.
TEST_F(ReaderShelfCommands, TenThousandTitlesAndAFullFlash) {
    fs::remove_all(dir / "elsewhere");
    for (int i = 0; i < 10000; ++i)
        WriteFile(dir / "elsewhere" / ("owner" + std::to_string(i % 7)) /
                      ("t" + std::to_string(i) + ".lx"),
                  Edition("t" + std::to_string(i), "owner" + std::to_string(i % 7), "Sea", 10));
    WriteFile(dir / "kept.lx", Edition("kept", "ann", "Kept", 10));
    ASSERT_EQ(Lumoctl("library add '" + (dir / "kept.lx").string() + "'").exitCode, 0);
    // A flash of 1 byte, reported as 0 free.
    StartReader([](lumosim::SimulatorOptions& options) { options.flashSize = 1; });

    const nlohmann::json shelf = Titles();
    ASSERT_EQ(shelf["titles"].size(), 10000u);
    EXPECT_EQ(shelf["flashFree"], 0);
    const CommandRun keep = Lumoctl("device keep Kept");
    ASSERT_EQ(keep.exitCode, 0) << keep.output;
    // A title that does not fit is reported, yet keep still exits 0.
    EXPECT_NE(keep.output.find("1 title did not fit"), std::string::npos) << keep.output;
    const CommandRun copy = Lumoctl("device copy-to-library 9999 0");
    ASSERT_EQ(copy.exitCode, 0) << copy.output;
    // The kept title plus the two copied ones.
    EXPECT_EQ(Library().cards.size(), 3u);
}

}  // namespace
