// Books into titles with the real edition builder: many at once, from the auto-add folder, and one
// at a time with the edition dialog filled in from the book.
#include <gtest/gtest.h>

#include <fstream>

#include "LibraryFixture.h"
#include "library/EditionInterfaces.h"
#include "library/StringTable.h"

namespace {

namespace fs = std::filesystem;

// Reads a whole test book from the LUMOWRITER_BOOKS folder as raw bytes; a file that cannot be
// opened gives an empty string, since the failed stream ends the copy at once.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(LUMOWRITER_BOOKS) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Stands in for the build's progress dialog. Each position goes into the shared log as
// "position/range" (so "5/5" marks the end of a five-book batch), each status text goes in as it
// is, and busy and plain text are dropped. Every stop question gets the one answer fixed at
// construction.
class StoppableProgress : public IEditionProgress {
public:
    StoppableProgress(std::vector<std::string>& log, bool stop) : log_(log), stop_(stop) {}
    void ShowPosition(int range, int position) override {
        log_.push_back(std::to_string(position) + "/" + std::to_string(range));
    }
    void ShowBusy(int) override {}
    void SetText(const std::string&) override {}
    void SetStatusText(const std::string& text) override { log_.push_back(text); }
    bool StopRequested() const override { return stop_; }

private:
    // Belongs to the BatchUI that made this progress, which must outlive it.
    std::vector<std::string>& log_;
    bool stop_;
};

// Stands in for the edition dialogs. It keeps a copy of every set of choices as they were shown,
// always accepts, and refuses every credentials request. Each build progress it opens shares its
// log and is counted in dialogs.
class BatchUI : public ILXEditionUI {
public:
    bool EditEdition(EditionChoices& choices) override {
        shown.push_back(choices);
        // An empty typedTitle keeps the title the dialog was opened with; any other value replaces
        // it, as if the user had typed over it.
        choices.title = typedTitle.empty() ? choices.title : typedTitle;
        return true;
    }
    std::unique_ptr<IEditionProgress> OpenBuildProgress() override {
        ++dialogs;
        // The stop flag is copied here, so setting stop after a progress is open does not reach
        // that progress.
        return std::make_unique<StoppableProgress>(log, stop);
    }
    bool AskCredentials(const std::string&, std::string&, std::string&) override { return false; }
    std::vector<EditionChoices> shown;
    std::vector<std::string> log;
    std::string typedTitle;
    int dialogs = 0;
    bool stop = false;
};

class EditionBatchTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        settings.WriteString(folder / "lib/SelfPublishing", "Data Locations", "SelfPublishingDir");
        // In the first test, five documents take this counter from 7 to 12.
        settings.WriteNumber(7, "SelfPublishing", "Counter");
        doc.SetEditionConverter(MakeLumoEBook, StopLumoEdition, LumoEBookLastOutcome,
                                DescribeLumoEBookSource);
        doc.SetEditionUI(&editionUi, "1.0");
    }
    // Writes the bytes under the temporary folder, making any missing parent folders, and returns
    // the full path for use as a source.
    std::string Put(const std::string& name, const std::string& bytes) {
        fs::create_directories(fs::path(folder / name).parent_path());
        lumotest::WriteFile(folder / name, bytes);
        return folder / name;
    }
    // Empty subfolders still count as empty; only a regular file anywhere below makes this false.
    // A missing work folder makes the iterator throw.
    bool WorkFolderEmpty() const {
        for (const auto& entry : fs::recursive_directory_iterator(folder / "lib/SelfPublishing"))
            if (entry.is_regular_file()) return false;
        return true;
    }

    CLXLibraryDoc doc{settings, ui, &sender};
    BatchUI editionUi;
};

TEST_F(EditionBatchTest, ManyBooksAreBuiltAtOnceAndEachFailureIsNamedWithItsReason) {
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    const std::string good = Fixture("epub3.epub");
    // The sources, in order: a good EPUB 3, a PDF, a good EPUB 2, the good EPUB cut to 900 bytes,
    // and the good EPUB again. Indexes 1 and 3 are the ones that must fail.
    const std::vector<std::string> sources = {
        Put("a.epub", good), Put("paper.pdf", "%PDF-1.5"), Put("b.epub", Fixture("epub2.epub")),
        Put("cut.epub", good.substr(0, 900)), Put("c.epub", good)};
    const std::vector<EditionResult> results = doc.MakeEditions(sources);

    ASSERT_EQ(results.size(), 5u);
    for (size_t i : {0u, 2u, 4u}) EXPECT_TRUE(results[i].added) << results[i].reason;
    EXPECT_NE(results[1].reason.find("PDF document"), std::string::npos);
    EXPECT_NE(results[3].reason.find("truncated"), std::string::npos) << results[3].reason;
    ASSERT_EQ(doc.GetCardCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(doc.CardAt(i).author, "Ann Author & Bob Writer");
        EXPECT_EQ(doc.CardAt(i).pubName, "Harbour Press");
        EXPECT_TRUE(fs::exists(doc.CardAt(i).storedPath));
    }
    // One dialog for the batch, which ends at five of five; one summary naming the failures.
    EXPECT_EQ(editionUi.dialogs, 1);
    EXPECT_EQ(editionUi.log.back(), "5/5");
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string& summary = ui.messages.front();
    EXPECT_NE(summary.find("3 of 5 documents were made into editions"), std::string::npos);
    EXPECT_NE(summary.find("paper.pdf: It is a PDF document."), std::string::npos) << summary;
    EXPECT_NE(summary.find("cut.epub: "), std::string::npos);
    EXPECT_EQ(summary.find("a.epub"), std::string::npos);
    // ReadNumber leaves counter at 0 if the key is missing, which then fails the check below.
    std::uint32_t counter = 0;
    settings.ReadNumber("SelfPublishing", "Counter", counter);
    EXPECT_EQ(counter, 12u);
    EXPECT_TRUE(WorkFolderEmpty());

    // The second document is made before the first closes. It must find the three cards from disk
    // alone.
    CLXLibraryDoc reopened{settings, ui, &sender};
    doc.OnCloseDocument();
    ASSERT_TRUE(reopened.OnOpenDocument(LibraryPath()));
    EXPECT_EQ(reopened.GetCardCount(), 3);
}

TEST_F(EditionBatchTest, AStoppedBatchAddsNothingMoreAndLeavesNothingBehind) {
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    // The progress asks to stop from its very first check. The test still allows some books to be
    // added before the stop is seen, so it checks only that fewer than all twenty were added.
    editionUi.stop = true;
    std::vector<std::string> sources;
    for (int i = 0; i < 20; ++i)
        sources.push_back(Put("b" + std::to_string(i) + ".epub", Fixture("epub3.epub")));
    const std::vector<EditionResult> results = doc.MakeEditions(sources);
    size_t added = 0;
    for (const EditionResult& result : results) {
        added += result.added;
        if (!result.added) {
            EXPECT_NE(result.reason.find("stopped"), std::string::npos) << result.reason;
        }
    }
    EXPECT_LT(added, sources.size());
    EXPECT_EQ(doc.GetCardCount(), static_cast<int>(added));
    EXPECT_TRUE(WorkFolderEmpty());
    // One sentence for the books not made, not a line each.
    ASSERT_EQ(ui.messages.size(), 1u);
    // The count is of the documents not made, 20 minus those added, in one sentence. No source
    // name such as b1.epub appears.
    EXPECT_NE(ui.messages[0].find("The batch was stopped before " +
                                  std::to_string(sources.size() - added) + " documents"),
              std::string::npos)
        << ui.messages[0];
    EXPECT_EQ(ui.messages[0].find("b1.epub"), std::string::npos);
}

// Before, an EPUB in the auto-add folder was passed over without a word.
// A summary of many failures lists the first ten and counts the rest, so that its box fits the
// screen.
TEST_F(EditionBatchTest, ASummaryOfManyFailuresStaysShort) {
    // Twenty-five sources that are all refused in the same way, so each listed failure carries the
    // same reason text and can be counted.
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    std::vector<std::string> sources;
    for (int i = 0; i < 25; ++i)
        sources.push_back(Put("p" + std::to_string(i) + ".pdf", "%PDF-1.4"));
    doc.MakeEditions(sources);
    ASSERT_EQ(ui.messages.size(), 1u);
    size_t listed = 0;
    // Starting each search one past the last hit counts each occurrence of the reason once.
    for (size_t at = 0;
         (at = ui.messages[0].find("It is a PDF document.", at)) != std::string::npos; ++at)
        ++listed;
    EXPECT_EQ(listed, 10u);
    EXPECT_NE(ui.messages[0].find("15 more documents could not be made into editions."),
              std::string::npos);
}

// The auto-add folder is set before the library opens, so opening is what takes the books in. A
// book made into a title is moved out of the folder; a refused one stays there and is named in a
// single message with its reason.
TEST_F(EditionBatchTest, BooksInTheAutoAddFolderBecomeTitlesAndTheRefusedOnesStayNamed) {
    settings.WriteString(folder / "auto", "Data Locations", "AutoAddDir");
    const std::string book = Put("auto/road.epub", Fixture("epub2.epub"));
    const std::string broken = Put("auto/broken.epub", "PK\x03\x04 not really");
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    ASSERT_EQ(doc.GetCardCount(), 1);
    EXPECT_EQ(doc.CardAt(0).title, "The Wasteland Road");
    EXPECT_EQ(doc.CardAt(0).isbn, "9780306406157");
    EXPECT_FALSE(fs::exists(book));
    EXPECT_TRUE(fs::exists(broken));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages.front().find(broken + " (It is not a complete ZIP archive"),
              std::string::npos)
        << ui.messages.front();
}

TEST_F(EditionBatchTest, TheEditionDialogOpensWithTheBooksOwnTitleAndAuthor) {
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    // The dialog must first show the book's own title and author. Only the title is typed over, so
    // the card gets the typed title and keeps the book's author.
    editionUi.typedTitle = "Typed Over";
    EXPECT_EQ(doc.OpenCommandLineFile(Put("road.epub", Fixture("epub3.epub")), true), 1);
    ASSERT_EQ(editionUi.shown.size(), 1u);
    EXPECT_EQ(editionUi.shown[0].title, "The Wasteland Road");
    EXPECT_EQ(editionUi.shown[0].author, "Ann Author & Bob Writer");
    ASSERT_EQ(doc.GetCardCount(), 1);
    EXPECT_EQ(doc.CardAt(0).title, "Typed Over");
    EXPECT_EQ(doc.CardAt(0).author, "Ann Author & Bob Writer");
}

TEST_F(EditionBatchTest, AFailedBuildNamesTheDocumentAndTheReason) {
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    // Clears whatever opening the library may have shown, so the one message counted is the build
    // failure's.
    ui.messages.clear();
    // Opening a file as an edition returns the number of titles added: 1 for the good book above,
    // 0 here.
    EXPECT_EQ(doc.OpenCommandLineFile(Put("paper.pdf", "%PDF-1.4"), true), 0);
    EXPECT_TRUE(doc.LastBuildFailed());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("\"paper.pdf\" could not be made into an edition.\n\nIt is a PDF "
                                  "document."),
              std::string::npos)
        << ui.messages[0];
    EXPECT_EQ(doc.GetCardCount(), 0);
    EXPECT_TRUE(WorkFolderEmpty());
}

}  // namespace
