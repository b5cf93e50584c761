/*
 * Tests the step that turns a title list fetched from a reader into library changes.
 * ProcessReaderTitleList parses the list and, for each listed title the library holds, queues its
 * markup files in a MarkupFetchList and marks the card as on the reader. AttachFetchedMarkups then
 * attaches only the queued markups whose files arrived. ShouldUploadMarkups reads or stores the
 * per-reader upload answer in the settings. The fixture sets the book folder in a settings file
 * and opens a library that holds one title, so every test starts from a known card 0.
 */
#include <fstream>

#include "library/LXLibraryDoc.h"
#include "library/SettingsStore.h"
#include "testing/EditionBuilder.h"
#include "testing/TempFolderTest.h"
#include "transfers/ReaderTitlesSync.h"

using namespace lumotest;
namespace fs = std::filesystem;

namespace {

// A library UI that shows nothing, answers no to every question and keeps each view-update hint in
// call order.
class QuietUI : public ILXLibraryUI {
public:
    void ShowMessage(const std::string&, const std::string&, Icon) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    void UpdateAllViews(int hint, const CLXCard*) override { hints.push_back(hint); }
    std::vector<int> hints;
};

// A library with one title ("Moby", owner "reader") and a fetched title list naming it.
class ReaderTitlesSyncTest : public lumotest::TempFolderTest {
protected:
    void SetUp() override {
        lumotest::TempFolderTest::SetUp();
        fs::create_directories(dir / "lib/Books");
        // The settings live in a file in the temporary folder, so each test starts with fresh
        // values.
        settings = std::make_unique<CLXSettingsStore>((dir / "settings.ini").string());
        // BookDir is the folder under which ProcessReaderTitleList makes one markup folder per
        // reader, such as lib/Books/..-..-SIM in the first test.
        settings->WriteString((dir / "lib/Books").string(), "Data Locations", "BookDir");
        EditionBuilder moby;
        // The title and username in this entry are what the list lines must repeat for
        // ProcessReaderTitleList to match the card.
        moby.entries = {{"info", "Title=Moby\nAuthor=H. M.\nurl=ebook:moby\nusername=reader\n", 2}};
        moby.WriteTo(dir / "moby.lx");
        library = std::make_unique<CLXLibraryDoc>(*settings, ui);
        ASSERT_TRUE(library->OnOpenDocument((dir / "lib/library.lxl").string()));
        // A return of 1 means one title was added, so the library has exactly one card, at index
        // 0.
        ASSERT_EQ(library->AddTitleFromFile((dir / "moby.lx").string(), false), 1);
    }

    // Builds a Title0 line of the reader's list, with quoted fields and a CRLF ending. The la, lh
    // and ln arguments fill the LA, LH and LN flags that decide which markup files are queued.
    std::string Line(const std::string& filename, const std::string& url, const char* la,
                     const char* lh, const char* ln) {
        return "Title0=filename=\"" + filename + "\" size=\"10\" LA=\"" + la + "\" LH=\"" + lh +
               "\" LN=\"" + ln + "\" title=\"Moby\" author=\"\" publisher=\"\" url=\"" + url +
               "\" username=\"reader\"\r\n";
    }
    // The list body is stored with one NUL byte after it, so the parser is tested on a body that
    // ends in that byte.
    fs::path Fetched(const std::string& body) {
        return Write("__TITLES", body + std::string(1, '\0'));
    }

    QuietUI ui;
    std::unique_ptr<CLXSettingsStore> settings;
    std::unique_ptr<CLXLibraryDoc> library;
};

// Title1 names a title the library does not hold, so only moby's markups are queued. With LA yes,
// LH no and LN empty, the expected queue is moby.la and moby.ln.
TEST_F(ReaderTitlesSyncTest, CollectsTheMarkupsOfHeldTitlesAndMarksThemOnTheReader) {
    const auto fetched =
        Fetched("Version=1.0\r\nTITLECOUNT=2\r\n" + Line("moby.lx", "ebook:moby", "yes", "no", "") +
                "Title1=filename=\"other.lx\" size=\"1\" LA=\"yes\" LH=\"no\" "
                "LN=\"no\" title=\"O\" author=\"\" publisher=\"\" "
                "url=\"ebook:other\" username=\"x\"\r\n");
    lumo::MarkupFetchList fetch;
    ASSERT_EQ(
        lumo::ProcessReaderTitleList(fetched.string(), "../../SIM", *library, *settings, fetch), 0);
    // Each '/' in the reader id "../../SIM" becomes '-', so the folder is the single name
    // "..-..-SIM" inside the book folder.
    const fs::path readerFolder = dir / "lib/Books" / "..-..-SIM";
    // remoteNames, localPaths and markups are parallel lists, so index 0 describes moby.la in all
    // three.
    ASSERT_EQ(fetch.remoteNames, (std::vector<std::string>{"moby.la", "moby.ln"}));
    EXPECT_EQ(fetch.localPaths[0], (readerFolder / "moby.la").string());
    EXPECT_TRUE(fs::is_directory(readerFolder));
    EXPECT_EQ(fetch.markups[1].kind, CLXMarkup::Note);
    EXPECT_EQ(fetch.markups[1].readerId, "../../SIM");
    EXPECT_EQ(fetch.markups[1].titleOwner, "reader");
    EXPECT_EQ(library->CardAt(0).onReader, 1u);

    // Only the files that arrived are handed over, and the files stay where they are.
    std::ofstream(fetch.localPaths[0]) << "annotations";
    // The count of 1 limits attaching to the first queued entry, and that file exists, so one
    // markup is attached.
    EXPECT_EQ(lumo::AttachFetchedMarkups(*library, fetch, 1), 1);
    ASSERT_EQ(library->CardAt(0).markups.size(), 1u);
    EXPECT_EQ(library->CardAt(0).markups[0].readerId, "../../SIM");
    EXPECT_TRUE(fs::exists(fetch.localPaths[0]));
    // A second call with the same list attaches nothing, so a markup already on the card is not
    // added twice.
    EXPECT_EQ(lumo::AttachFetchedMarkups(*library, fetch, 1), 0);
}

// Each malformed list must return its own code and leave both the queue and the card untouched. A
// list without Version gives 1030, one without TITLECOUNT gives 1001, and an unclosed quote or a
// line missing fields gives 1000.
TEST_F(ReaderTitlesSyncTest, ListErrorsStopBeforeTheLibraryIsTouched) {
    struct Case {
        const char* name;
        std::string body;
        int error;
    };
    const Case cases[] = {
        {"no version", "TITLECOUNT=0\r\n", 1030},
        {"no count", "Version=1\r\n", 1001},
        {"unclosed quote", "Version=1\r\nTITLECOUNT=1\r\nTitle0=filename=\"moby.lx", 1000},
        {"missing field", "Version=1\r\nTITLECOUNT=1\r\nTitle0=filename=\"moby.lx\"\r\n", 1000},
    };
    // All cases share one library, so onReader still being 0 after every case shows that no case
    // marked the card.
    for (const Case& c : cases) {
        lumo::MarkupFetchList fetch;
        EXPECT_EQ(lumo::ProcessReaderTitleList(Fetched(c.body).string(), "R1", *library, *settings,
                                               fetch),
                  c.error)
            << c.name;
        EXPECT_TRUE(fetch.remoteNames.empty()) << c.name;
        EXPECT_EQ(library->CardAt(0).onReader, 0u) << c.name;
    }
}

TEST_F(ReaderTitlesSyncTest, TheMarkupFolderMustBeMade) {
    // A plain file takes the path where the markup folder for reader R1 has to be made, so making
    // that folder fails.
    Write("lib/Books/R1", "a file where the folder should be");
    lumo::MarkupFetchList fetch;
    const auto fetched =
        Fetched("Version=1\r\nTITLECOUNT=1\r\n" + Line("moby.lx", "ebook:moby", "yes", "n", "n"));
    // The failure comes back as this code, and the card is not marked as on the reader.
    EXPECT_EQ(lumo::ProcessReaderTitleList(fetched.string(), "R1", *library, *settings, fetch),
              61476);
    EXPECT_EQ(library->CardAt(0).onReader, 0u);
}

// Stored 2 uploads without asking and stored 1 declines without asking. Any other value asks the
// question. When the user picks "don't ask again", the answer is kept as 2 for yes or 1 for no;
// otherwise 0 is kept.
TEST_F(ReaderTitlesSyncTest, TheUploadQuestionIsAskedUntilAnAnswerIsKept) {
    struct Case {
        const char* stored;  // nullptr: no setting
        bool answer;
        bool dontAsk;
        bool asked;
        bool result;
        std::uint32_t kept;
    };
    const Case cases[] = {
        {"2", false, false, false, true, 2},   {"1", true, false, false, false, 1},
        {nullptr, true, false, true, true, 0}, {"0", false, true, true, false, 1},
        {"7", true, true, true, true, 2},
    };
    for (const Case& c : cases) {
        // The reader id holds ']' and '=' and serves as the settings section, so the store has to
        // keep such a section name intact.
        const std::string reader = "Reader]=[x";
        // The row without a stored value writes 0, so it behaves like the row that stores "0"
        // until the answer is given.
        settings->WriteNumber(c.stored ? std::stoul(c.stored) : 0, reader, "Upload Markups");
        bool asked = false;
        const bool result = lumo::ShouldUploadMarkups(
            *settings, reader, [&](const std::string& id, bool& dontAskAgain) {
                EXPECT_EQ(id, reader);
                asked = true;
                dontAskAgain = c.dontAsk;
                return c.answer;
            });
        EXPECT_EQ(asked, c.asked) << (c.stored ? c.stored : "none");
        EXPECT_EQ(result, c.result);
        // 99 matches no expected value, so a read that leaves the variable unchanged fails the
        // check.
        std::uint32_t kept = 99;
        settings->ReadNumber(reader, "Upload Markups", kept);
        EXPECT_EQ(kept, c.kept);
    }
}

}  // namespace
