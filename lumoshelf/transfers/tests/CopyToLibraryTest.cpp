/*
 * Tests copying titles from a reader's list into the library, planning sends for categories kept
 * on the reader, and fitting a send into the reader's free flash. ReaderCopyTest gives each test a
 * library whose books go under dir/Books and which already holds one title. Shelf turns short
 * "file|url|owner|size|LA" entries into a reader list, parses it and marks which titles the
 * library holds. The copy tests keep one order: PlanCopy, then Arrive writes the fetched files to
 * the plan's local paths, then FinishCopy is told how many arrived, then CopySummary.
 */
#include <gtest/gtest.h>

#include "library/LXLibraryDoc.h"
#include "library/ReaderTitleList.h"
#include "library/SettingsStore.h"
#include "testing/EditionBuilder.h"
#include "testing/TempFolderTest.h"
#include "transfers/CopyToLibrary.h"
#include "transfers/KeepOnReader.h"
#include "transfers/ReaderShelf.h"
#include "transfers/SendFit.h"

using namespace lumotest;
namespace fs = std::filesystem;

namespace {

// Every message is dropped and every yes/no question is answered false, so nothing the library
// does waits on a user.
class QuietUI : public ILXLibraryUI {
public:
    void ShowMessage(const std::string&, const std::string&, Icon) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    void UpdateAllViews(int, const CLXCard*) override {}
};

// Builds an edition with a page entry of pageBytes 'p' bytes and an info entry carrying title,
// url, owner and the genre Sea. The genre is what the kept-category test looks up. padding adds
// bytes after the edition, which the send tests expect to be neither sent nor counted.
std::string EditionBytes(const std::string& title, const std::string& url, const std::string& owner,
                         std::size_t padding = 0, std::size_t pageBytes = 400) {
    EditionBuilder builder;
    builder.entries = {{"page", std::string(pageBytes, 'p')},
                       {"info",
                        "Title=" + title + "\nAuthor=Someone\nurl=" + url + "\nusername=" + owner +
                            "\ngenre=Sea\n",
                        2}};
    builder.trailingPadding = padding;
    return builder.Build();
}

// A library with one title ("Held", owner "ann") and a reader whose list names it and others.
class ReaderCopyTest : public TempFolderTest {
protected:
    void SetUp() override {
        fs::create_directories(bookDir);
        settings = std::make_unique<CLXSettingsStore>((dir / "settings.ini").string());
        // BookDir is written before the library is made, so stored titles land under
        // bookDir/owner, as in Books/ann/held.lx.
        settings->WriteString(bookDir.string(), "Data Locations", "BookDir");
        library = std::make_unique<CLXLibraryDoc>(*settings, ui);
        // An ASSERT in SetUp stops the test here if the library cannot open, before any card is
        // used.
        ASSERT_TRUE(library->OnOpenDocument((dir / "library.lxl").string()));
        Write("held.lx", EditionBytes("Held", "ebook:held", "ann"));
        // 1 is one title added; this becomes card 0, the "Held" title that the other tests refer
        // to.
        ASSERT_EQ(library->AddTitleFromFile((dir / "held.lx").string(), false), 1);
        // PlanCopy is given this folder as its staging place, and the tests expect FinishCopy to
        // remove plan.staging afterwards.
        fs::create_directories(dir / "staging");
    }

    // A reader list of entries "file|url|owner|size|LA".
    lumo::ReaderShelf Shelf(const std::vector<std::string>& entries) {
        // TITLECOUNT must match the number of TitleN lines that follow, numbered from 0.
        std::string text =
            "[LumoBook]\nVersion=1.0\nTITLECOUNT=" + std::to_string(entries.size()) + "\n";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            std::vector<std::string> f;
            std::string rest = entries[i];
            // Each pass takes the field before the next bar and erases through it; the text after
            // the last bar is pushed below. For example, "held.lx|ebook:held|ann|10|no" gives
            // {held.lx, ebook:held, ann, 10, no}. Every entry needs five fields, because f[3] and
            // f[4] are read.
            for (std::size_t bar; (bar = rest.find('|')) != std::string::npos;
                 rest.erase(0, bar + 1))
                f.push_back(rest.substr(0, bar));
            f.push_back(rest);
            text += "Title" + std::to_string(i) + "=filename=\"" + f[0] + "\" size=\"" + f[3] +
                    "\" LA=\"" + f[4] + "\" LH=\"no\" LN=\"no\" title=\"" + f[0] +
                    "\" author=\"\" publisher=\"\" url=\"" + f[1] + "\" username=\"" + f[2] +
                    "\"\n";
        }
        CLXReaderTitleList list;
        list.LoadFromText(text);
        lumo::ReaderShelf shelf;
        // EXPECT rather than ASSERT, since gtest's ASSERT only works in functions that return
        // void.
        EXPECT_EQ(lumo::ReadReaderShelf(list, shelf), 0);
        // The id is set after parsing. FinishCopy is passed the same "RDR-1", and markups are then
        // stored under Books/RDR-1.
        shelf.readerId = "RDR-1";
        // This fills each title's inLibrary flag, which MissingFromLibrary reads; it is called
        // again after a copy to refresh the flags.
        lumo::MarkLibraryMembership(shelf, *library);
        return shelf;
    }

    // What the fetch job would have put in place: the named files, whole.
    void Arrive(const lumo::CopyPlan& plan, const std::vector<std::string>& bytes) {
        // The paths are taken in plan order. Passing fewer byte strings than there are names
        // models a fetch that ended early: the later files never appear.
        for (std::size_t i = 0; i < bytes.size(); ++i) WriteFile(plan.localPaths[i], bytes[i]);
    }

    QuietUI ui;
    const fs::path bookDir = dir / "Books";
    std::unique_ptr<CLXSettingsStore> settings;
    std::unique_ptr<CLXLibraryDoc> library;
};

// Held is already in the library and novel is not. Because novel's LA is "yes", its markup file
// novel.la is planned along with it.
TEST_F(ReaderCopyTest, TitlesOnlyOnTheReaderComeHomeWithTheirMarkups) {
    const std::string novel = EditionBytes("Novel", "ebook:novel", "bob");
    auto shelf = Shelf({"held.lx|ebook:held|ann|10|no",
                        "novel.lx|ebook:novel|bob|" + std::to_string(novel.size()) + "|yes"});
    EXPECT_TRUE(shelf.titles[0].inLibrary);
    EXPECT_EQ(shelf.MissingFromLibrary(), std::vector<int>{1});

    // Both indices are asked for, but Held's stored file exists, so it is counted in heldAlready
    // and not fetched.
    const lumo::CopyPlan plan = lumo::PlanCopy(shelf, {0, 1}, *library, dir / "staging");
    EXPECT_EQ(plan.heldAlready, 1);
    EXPECT_EQ(plan.remoteNames, (std::vector<std::string>{"novel.lx", "novel.la"}));
    Arrive(plan, {novel, "annotations"});

    // 2 is the number of planned files that arrived, here both novel.lx and novel.la.
    const lumo::CopyOutcome outcome = lumo::FinishCopy(plan, 2, *library, *settings, "RDR-1");
    ASSERT_EQ(outcome.cards.size(), 1u);
    const CLXCard& card = library->CardAt(outcome.cards[0]);
    EXPECT_EQ(card.storedPath, (bookDir / "bob" / "novel.lx").string());
    EXPECT_EQ(ReadFile(card.storedPath), novel);
    EXPECT_EQ(card.onReader, 1u);  // it came from there
    ASSERT_EQ(card.markups.size(), 1u);
    // The edition goes under its owner's folder, while the markup goes under the reader id's
    // folder.
    EXPECT_EQ(card.markups[0].path, (bookDir / "RDR-1" / "novel.la").string());
    EXPECT_EQ(card.markups[0].readerId, "RDR-1");
    EXPECT_EQ(outcome.heldAlready, 1);
    EXPECT_FALSE(fs::exists(plan.staging));
    EXPECT_EQ(lumo::CopySummary(plan, outcome),
              "Copied 1 title to the library. 1 markup file came with them. 1 title was already "
              "in the library and not fetched again.");

    // Once the copied card exists, marking again leaves nothing missing.
    lumo::MarkLibraryMembership(shelf, *library);
    EXPECT_TRUE(shelf.MissingFromLibrary().empty());
}

// Four ways a title can fail. junk.lx arrives as bytes that are not an edition. liar.lx arrives as
// an edition whose size differs from the 12 bytes listed. "../../escape.lx" would leave its
// folder. Index 7 does not exist on a four-title shelf.
TEST_F(ReaderCopyTest, DamagedOrMisreportedFilesAndUnsafeNamesAreNamedAndNotAdded) {
    const std::string good = EditionBytes("Good", "ebook:good", "bob");
    const std::string liar = EditionBytes("Liar", "ebook:liar", "bob");
    auto shelf = Shelf({"junk.lx|ebook:junk|bob|11|no", "liar.lx|ebook:liar|bob|12|no",
                        "../../escape.lx|ebook:esc|bob|10|no",
                        "good.lx|ebook:good|bob|" + std::to_string(good.size()) + "|no"});
    // The unsafe name and the missing index are refused while planning, so only three names are
    // fetched and two entries are refused.
    const lumo::CopyPlan plan = lumo::PlanCopy(shelf, {0, 1, 2, 3, 7}, *library, dir / "staging");
    ASSERT_EQ(plan.remoteNames, (std::vector<std::string>{"junk.lx", "liar.lx", "good.lx"}));
    ASSERT_EQ(plan.refused.size(), 2u);
    Arrive(plan, {"not an edit", liar, good});

    const int before = library->GetCardCount();
    // Only good.lx becomes a card. The other two that arrived are listed in notAdded in fetch
    // order, each with its reason.
    const lumo::CopyOutcome outcome = lumo::FinishCopy(plan, 3, *library, *settings, "RDR-1");
    EXPECT_EQ(library->GetCardCount(), before + 1);
    ASSERT_EQ(outcome.notAdded.size(), 2u);
    EXPECT_EQ(outcome.notAdded[0].reason, "The file the reader sent is not a Lumo eBook edition.");
    EXPECT_NE(outcome.notAdded[1].reason.find("listed 12 bytes"), std::string::npos);
    const std::string summary = lumo::CopySummary(plan, outcome);
    for (const char* named : {"junk.lx:", "liar.lx:", "../../escape.lx:", "Title 7:"})
        EXPECT_NE(summary.find(named), std::string::npos) << named << "\n" << summary;
    // Nothing but the good title reached the book directory, and nothing left it (the lock files
    // of the library and the settings aside).
    std::vector<std::string> files;
    // The whole temp folder is walked, so a file written outside Books, or staging left behind,
    // would show up in the list.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() != ".lock")
            files.push_back(fs::relative(entry.path(), dir).string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Books/ann/held.lx", "Books/bob/good.lx", "held.lx",
                                               "library.lxl", "settings.ini"}));
}

// a has a markup, so the plan holds a.lx, a.la and b.lx. Only a.lx arrives, and FinishCopy is told
// 1 arrived.
TEST_F(ReaderCopyTest, ACopyThatEndsEarlyLeavesNoHalfTitle) {
    const std::string a = EditionBytes("A", "ebook:a", "bob");
    auto shelf =
        Shelf({"a.lx|ebook:a|bob|" + std::to_string(a.size()) + "|yes", "b.lx|ebook:b|bob|500|no"});
    const lumo::CopyPlan plan =
        lumo::PlanCopy(shelf, shelf.MissingFromLibrary(), *library, dir / "staging");
    ASSERT_EQ(plan.remoteNames.size(), 3u);
    Arrive(plan, {a});  // the job ended in a's markup file
    const int before = library->GetCardCount();
    const lumo::CopyOutcome outcome = lumo::FinishCopy(plan, 1, *library, *settings, "RDR-1");
    EXPECT_EQ(library->GetCardCount(), before + 1);
    // The edition that arrived is still added, but without the markup that never came.
    EXPECT_TRUE(library->CardAt(outcome.cards[0]).markups.empty());
    ASSERT_EQ(outcome.notReached.size(), 1u);
    EXPECT_EQ(outcome.notReached[0].name, "b.lx");
    // The summary names the title that did not come, as it names those refused.
    EXPECT_NE(lumo::CopySummary(plan, outcome).find("\nb.lx: The copy ended before it."),
              std::string::npos);
    // b.lx is named in notReached, but nothing is stored for it, and staging is removed all the
    // same.
    EXPECT_FALSE(fs::exists(bookDir / "bob" / "b.lx"));
    EXPECT_FALSE(fs::exists(plan.staging));
}

// With card 0's stored file deleted, the held title is planned as a fetch, where the first test
// counted it as held already. Its bytes go back to the same card and path instead of a new card.
TEST_F(ReaderCopyTest, ATitleWhoseFileTheLibraryLostGoesBackToItsCard) {
    const std::string stored = library->CardAt(0).storedPath;
    const std::string held = ReadFile(stored);
    fs::remove(stored);
    auto shelf = Shelf({"held.lx|ebook:held|ann|" + std::to_string(held.size()) + "|no"});
    const lumo::CopyPlan plan = lumo::PlanCopy(shelf, {0}, *library, dir / "staging");
    ASSERT_EQ(plan.items.size(), 1u);
    Arrive(plan, {held});
    const lumo::CopyOutcome outcome = lumo::FinishCopy(plan, 1, *library, *settings, "RDR-1");
    EXPECT_EQ(outcome.cards, std::vector<int>{0});
    EXPECT_EQ(library->GetCardCount(), 1);
    EXPECT_EQ(ReadFile(stored), held);
}

// Three more titles of owner ann, each padded with 5000 bytes, join the Sea category with Held.
// Marking Sea to be kept makes KeptCategoryIds return just its id.
TEST_F(ReaderCopyTest, KeptCategoriesSendWhatTheReaderLacksWithinTheFreeFlash) {
    for (const char* name : {"one", "two", "three"}) {
        Write(std::string(name) + ".lx",
              EditionBytes(name, std::string("ebook:") + name, "ann", 5000));
        ASSERT_EQ(library->AddTitleFromFile((dir / (std::string(name) + ".lx")).string(), false),
                  1);
    }
    CLXCategoryListNode* sea = nullptr;
    const std::string seaName = "Sea";
    ASSERT_EQ(FindCategory(library->Categories(), &seaName, nullptr, sea), 0);
    sea->category.keepOnReader = true;
    const auto kept = lumo::KeptCategoryIds(library->Categories());
    ASSERT_EQ(kept, std::vector<std::string>{sea->category.id});

    // The reader already has two.lx, card 2, so it counts as alreadyOnReader and is not sent.
    auto shelf = Shelf({"two.lx|ebook:two|ann|10|no"});
    const std::uint64_t held = *lumo::BytesOnReader(library->CardAt(0).storedPath);
    const std::uint64_t one = *lumo::BytesOnReader(library->CardAt(1).storedPath);
    // BytesOnReader counts the edition only up to its header length, so the 5000 padding bytes are
    // left out.
    EXPECT_LT(one, fs::file_size(library->CardAt(1).storedPath));  // cut to the header's length

    const lumo::KeepPlan all = lumo::PlanKeep(*library, kept, shelf, std::nullopt);
    EXPECT_EQ(all.toSend, (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(all.alreadyOnReader, 1);

    // Free flash of held + one + 10 takes cards 0 and 1. The 10 bytes left cannot hold card 3, so
    // it goes to leftForSpace, and bytes sums only what is sent.
    const lumo::KeepPlan two = lumo::PlanKeep(*library, kept, shelf, held + one + 10);
    EXPECT_EQ(two.toSend, (std::vector<int>{0, 1}));
    EXPECT_EQ(two.leftForSpace, std::vector<int>{3});
    EXPECT_EQ(two.bytes, held + one);
    EXPECT_EQ(lumo::KeepSummary(two, 2),
              "Sent 2 titles of the kept categories to the reader. 1 title did not fit in its "
              "free flash.");

    // With no free flash nothing fits, so the plan is empty. An empty kept-category list instead
    // gives the "every title" text.
    const lumo::KeepPlan none = lumo::PlanKeep(*library, kept, shelf, 0);
    EXPECT_TRUE(none.Empty());
    EXPECT_EQ(lumo::KeepSummary(lumo::PlanKeep(*library, {}, shelf, 0), 0),
              "The reader has every title of the kept categories.");
}

// big.lx is an edition followed by 3000 extra bytes. big.la goes with it, small.lx and a 700-byte
// font follow, and gone.lx does not exist.
TEST_F(ReaderCopyTest, ASendThatDoesNotFitOffersTheTitlesThatDo) {
    const std::string big = EditionBytes("Big", "ebook:big", "ann", 0, 4000);
    Write("big.lx", big + std::string(3000, 'x'));
    Write("big.la", "12345");
    Write("small.lx", EditionBytes("Small", "ebook:small", "ann"));
    Write("font.lxf", std::string(700, 'f'));
    const std::vector<std::string> files = {
        (dir / "big.lx").string(), (dir / "big.la").string(), (dir / "small.lx").string(),
        (dir / "font.lxf").string(), (dir / "gone.lx").string()};
    // Four items come from five files, because big.la is grouped with big.lx into one item of
    // big.size() + 5 bytes.
    auto items = lumo::GroupSendList(files);
    ASSERT_EQ(items.size(), 4u);
    const std::uint64_t small = fs::file_size(dir / "small.lx");
    // Free flash equal to small + 700 holds everything but the big group.
    const lumo::SendFit fit = lumo::PlanSendFit(items, small + 700);
    EXPECT_EQ(items[0].bytes, big.size() + 5);  // the bytes after the edition are not sent
    EXPECT_FALSE(fit.Fits());
    EXPECT_EQ(fit.needed, big.size() + 5 + small + 700);
    // The missing gone.lx stays among the fitting files; needed above shows it adds no bytes.
    EXPECT_EQ(fit.FittingFiles(items), (std::vector<std::string>{files[2], files[3], files[4]}));
    EXPECT_EQ(lumo::DoesNotFitText(fit).rfind("This will not fit on the reader: it needs ", 0), 0u);
}

}  // namespace
