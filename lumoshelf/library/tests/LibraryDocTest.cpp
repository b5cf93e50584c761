/*
 * Exercises CLXLibraryDoc on real files in a temporary folder through the LibraryTest fixture's
 * settings store, recording UI and recording sender. The areas covered are opening, rebuilding,
 * saving and locking the library file; adding titles and sending system images; auto-adding from a
 * watched folder; deleting titles to the desktop trash and undoing that; marking titles on the
 * reader; and categories, filters and markups. Most tests call OnOpenDocument before anything
 * else. A test that reopens the library closes the first document with OnCloseDocument before the
 * second opens, because a document holding the library's lock makes any other open only read.
 * LoadLibrary and StoreLibrary are also tested directly on bytes, and ViewCheckingUI checks that
 * no message box opens while a window's rows show cards that have changed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <algorithm>
#include <functional>

#include <sys/stat.h>
#include <utime.h>

#include "LibraryFixture.h"
#include "library/FileUtil.h"
#include "library/LibraryFile.h"
#include "library/ReaderTitleList.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "testing/FileSizeLimit.h"

namespace {

using Strings = std::vector<std::string>;

TEST_F(LibraryTest, MissingLibraryIsRebuiltFromTheBookDirectoryTree) {
    // No library file exists yet, so the open must build one from the editions found under
    // lib/Books, one card each.
    Edition("lib/Books/alice/tale-1.lx", "Tale", "ebook:tale-1", "Fiction");
    Edition("lib/Books/bob/poems.lx", "Poems", "ebook:poems", "Poetry", "bob");
    Edition("lib/Books/bob/more.lx", "More", "ebook:more", "Poetry", "bob");
    // Annotations in the reader folder R1 attach to the edition even though the name differs in
    // case, as the single Annotation markup on the card shows.
    lumotest::WriteFile(folder / "lib/Books/R1/TALE-1.LA", "annotations");
    // A folder link pointing back at the book directory makes a cycle. The rebuild must still
    // finish and count each edition once, since exactly three cards are expected.
    std::filesystem::create_directory_symlink(folder / "lib/Books", folder / "lib/Books/loop");

    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    ASSERT_EQ(doc.GetCardCount(), 3);
    EXPECT_TRUE(std::filesystem::exists(LibraryPath()));
    // Built-ins, then one category per genre; every card holds [genre, NEWCATID] once.
    ASSERT_EQ(doc.Categories().size(), 5u);
    // The owner and identity are given in capitals here and still find the card, so FindCard does
    // not depend on case.
    int tale = doc.FindCard("ALICE", "EBOOK:TALE-1");
    ASSERT_GE(tale, 0);
    const CLXCard& card = doc.CardAt(tale);
    ASSERT_EQ(card.categories.size(), 2u);
    EXPECT_EQ(card.categories[1], kNewCategoryId);
    CLXCategoryListNode* fiction = nullptr;
    const std::string name = "Fiction";
    ASSERT_EQ(FindCategory(doc.Categories(), &name, nullptr, fiction), 0);
    EXPECT_EQ(card.categories[0], fiction->category.id);
    // Both Poetry editions share one category id, so genres of the same name are merged into one
    // category.
    EXPECT_EQ(doc.CardAt(doc.FindCard("bob", "ebook:poems")).categories[0],
              doc.CardAt(doc.FindCard("bob", "ebook:more")).categories[0]);
    ASSERT_EQ(card.markups.size(), 1u);
    EXPECT_EQ(card.markups[0].kind, CLXMarkup::Annotation);

    // Rebuilding the categories again leaves no stale identifiers behind.
    doc.BuildCategoryList();
    EXPECT_EQ(doc.CardAt(tale).categories.size(), 2u);
}

TEST_F(LibraryTest, SavedLibraryReadsBackWhole) {
    Edition("in/a.lx", "A", "ebook:a");
    Edition("in/t.lx", "T", "ebook:temp");
    {
        CLXLibraryDoc doc(settings, ui, &sender);
        ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
        ASSERT_EQ(doc.AddTitleFromFile(folder / "in/a.lx", true), 1);
        ASSERT_EQ(doc.AddTitleFromFile(folder / "in/t.lx", true), 1);
        CLXFilter filter;
        filter.SetKeyword("a");
        doc.SetFilter(filter);
        // Card 1 is marked temporary and stored back before closing. After reopening, only card A
        // remains, so temporary cards are not written, while the keyword filter set before closing
        // is saved with the library.
        CLXCard temporary = doc.GetCard(1);
        temporary.temporary = true;
        doc.SetCard(1, temporary);
        doc.OnCloseDocument();
    }
    CLXLibraryDoc again(settings, ui, &sender);
    ASSERT_TRUE(again.OnOpenDocument(LibraryPath()));
    ASSERT_EQ(again.GetCardCount(), 1);
    EXPECT_EQ(again.CardAt(0).title, "A");
    EXPECT_EQ(again.Filter().keywords, Strings{"a"});
    EXPECT_EQ(again.Categories().size(), 4u);
}

// A library read ahead is the library the open finds: what was read is used while the file is
// the same, and a library saved in between is read again; a damaged one fails the open as ever.
TEST_F(LibraryTest, ALibraryReadAheadIsTheOneTheOpenFinds) {
    // Writes a library of the given number of edition cards and one All category through
    // StoreLibrary and WriteFileAtomically. The ASSERT inside returns only from this lambda, so a
    // failed write is reported but the test goes on.
    const auto write = [&](int cards) {
        LibraryContents contents;
        for (int i = 0; i < cards; ++i) {
            contents.cards.emplace_back();
            contents.cards.back().title = "T" + std::to_string(i);
            contents.cards.back().type = CARD_EDITION;
        }
        CLXCategory all;
        all.InitCategory(std::nullopt, 358, std::string(kAllCategoryId), true);
        CLXCategoryListNode* node = nullptr;
        AddCategory(contents.categories, all, node);
        ASSERT_TRUE(lumo::WriteFileAtomically(LibraryPath(), StoreLibrary(contents)));
    };
    write(2);
    {
        CLXLibraryDoc doc(settings, ui, &sender);
        // ReadAhead before the open lets the open use what was already read, as long as the file
        // has not changed in between.
        doc.ReadAhead(LibraryPath());
        ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
        EXPECT_EQ(doc.GetCardCount(), 2);
    }
    {
        CLXLibraryDoc doc(settings, ui, &sender);
        doc.ReadAhead(LibraryPath());
        write(3);  // a save by another program before this one holds the library
        // The file changed after ReadAhead read it, so the open must read it again and find three
        // cards, not the two read earlier.
        ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
        EXPECT_EQ(doc.GetCardCount(), 3);
    }
    // Two bytes that are not a library: the read ahead fails too, and the open must report the
    // failure rather than succeed.
    lumotest::WriteFile(LibraryPath(), std::string("\x05\x00", 2));
    CLXLibraryDoc damaged(settings, ui, &sender);
    damaged.ReadAhead(LibraryPath());
    EXPECT_FALSE(damaged.OnOpenDocument(LibraryPath()));
    EXPECT_FALSE(damaged.LastLoadError().empty());
}

TEST_F(LibraryTest, TheVersionWordIsWrittenAsOne) {
    LibraryContents contents;
    // A library stored with version 7 is opened and saved again; the saved file carries version 1,
    // so Save writes its own version instead of keeping the one it read.
    contents.fileVersion = 7;
    lumotest::WriteFile(LibraryPath(), StoreLibrary(contents));
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    ASSERT_TRUE(doc.Save());
    LibraryContents saved;
    std::string error;
    ASSERT_TRUE(LoadLibrary(lumotest::ReadFile(LibraryPath()), saved, error)) << error;
    EXPECT_EQ(saved.fileVersion, 1u);
}

TEST_F(LibraryTest, UnreadableLibraryIsNeverOverwritten) {
    Edition("in/a.lx", "A", "ebook:a");
    {
        CLXLibraryDoc doc(settings, ui, &sender);
        ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
        ASSERT_EQ(doc.AddTitleFromFile(folder / "in/a.lx", true), 1);
        doc.OnCloseDocument();
    }
    std::string good = lumotest::ReadFile(LibraryPath());
    // The good file is cut to one byte, to a third of its length, and to all but its last byte, so
    // damage is tried near the start, in the middle and at the very end.
    for (size_t cut : {size_t{1}, good.size() / 3, good.size() - 1}) {
        const std::string damaged = good.substr(0, cut);
        lumotest::WriteFile(LibraryPath(), damaged);
        CLXLibraryDoc doc(settings, ui, &sender);
        // Each damaged open fails, the document is not backed by the file, and Save refuses. A
        // title can still be added, but only in memory, so after close the damaged bytes on disk
        // are exactly as they were written.
        EXPECT_FALSE(doc.OnOpenDocument(LibraryPath())) << cut;
        EXPECT_FALSE(doc.IsBacked());
        EXPECT_FALSE(doc.Save());
        EXPECT_EQ(doc.AddTitleFromFile(folder / "in/a.lx", true), 1);  // in memory only
        doc.OnCloseDocument();
        EXPECT_EQ(lumotest::ReadFile(LibraryPath()), damaged) << cut;
    }
    // Each of the three failed opens shows exactly one "could not be read" message.
    EXPECT_EQ(
        std::count_if(ui.messages.begin(), ui.messages.end(),
                      [](const std::string& m) { return m.find("could not be read") != m.npos; }),
        3);
}

TEST_F(LibraryTest, ALibraryThatCannotBeReachedIsNotRebuilt) {
    // The library path lies under a plain file, so its folder cannot be reached; the open fails
    // and leaves the document unbacked instead of building a library there.
    lumotest::WriteFile(folder / "lib/file", "a file, not a folder");
    CLXLibraryDoc doc(settings, ui, &sender);
    EXPECT_FALSE(doc.OnOpenDocument(folder / "lib/file/library.lxl"));
    EXPECT_FALSE(doc.IsBacked());
}

TEST_F(LibraryTest, CountsInTheBillionsFailWithoutReservingMemory) {
    // The loader must refuse these six bytes and give a reason.
    std::string bytes("\xFF\xFF\xFF\xFF\xFF\x7F", 6);
    LibraryContents contents;
    std::string error;
    EXPECT_FALSE(LoadLibrary(bytes, contents, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(LibraryTest, ReaderOnlyCardsAreDroppedOnReading) {
    LibraryContents contents;
    // One card of each type is stored. The reader-only card is written but dropped on loading, so
    // the other two remain in their order, with the periodical second.
    for (std::int32_t type : {CARD_EDITION, CARD_READER_ONLY, CARD_PERIODICAL}) {
        CLXCard card;
        card.url = "ebook:" + std::to_string(type);
        card.type = type;
        contents.cards.push_back(card);
    }
    const std::string bytes = StoreLibrary(contents);
    LibraryContents loaded;
    std::string error;
    ASSERT_TRUE(LoadLibrary(bytes, loaded, error)) << error;
    ASSERT_EQ(loaded.cards.size(), 2u);
    EXPECT_EQ(loaded.cards[1].type, CARD_PERIODICAL);
}

TEST_F(LibraryTest, AddingAndReinstallingTitles) {
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    const std::string source = Edition("in/a.lx", "A", "ebook:a");
    // A first add returns 1 and sends HINT_TITLE_ADDED; the stored path of the copy made in the
    // library is kept to damage and remove below.
    ASSERT_EQ(doc.AddTitleFromFile(source, true), 1);
    EXPECT_EQ(ui.hints.back(), HINT_TITLE_ADDED);
    const std::string stored = doc.CardAt(0).storedPath;

    // ui.answers sets the reply the recording UI gives to the next question. False declines the
    // reinstall, so nothing changes and 0 is returned, and the question text names the title and
    // its author.
    ui.answers = {false};
    EXPECT_EQ(doc.AddTitleFromFile(source, true), 0);
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0],
              "The following title already exists in your library.   Do you want to reinstall "
              "it?\nTitle:\t\tA\nAuthor:\t\tAuthor of A\n");

    // With a yes, the damaged stored copy is overwritten with the source's bytes, and the hint is
    // HINT_REINSTALLED rather than HINT_TITLE_ADDED.
    ui.answers = {true};
    lumotest::WriteFile(stored, "damaged");
    EXPECT_EQ(doc.AddTitleFromFile(source, true), 1);
    EXPECT_EQ(ui.hints.back(), HINT_REINSTALLED);
    EXPECT_EQ(lumotest::ReadFile(stored), lumotest::ReadFile(source));

    std::filesystem::remove(stored);
    EXPECT_EQ(doc.AddTitleFromFile(source, true), 1);  // missing file: recopied without asking
    // There are still only two questions: the third add found the stored file gone and copied it
    // back without asking, and the library keeps a single card.
    EXPECT_EQ(ui.questions.size(), 2u);
    EXPECT_EQ(doc.GetCardCount(), 1);

    // A source that does not exist fails with HINT_ADD_FAILED, and the card sent with the hint
    // carries CARD_ERR_OPEN as its error.
    EXPECT_EQ(doc.AddTitleFromFile(folder / "in/missing.lx", true), 0);
    EXPECT_EQ(ui.hints.back(), HINT_ADD_FAILED);
    EXPECT_EQ(ui.hintCards.back().lastError, static_cast<std::uint32_t>(CARD_ERR_OPEN));
}

TEST_F(LibraryTest, TwoIdentitiesOnOneFileNameDoNotOverwriteEachOther) {
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    // The identities ebook:news/1 and ebook:news:1 differ yet lead to one stored file name. The
    // second add fails with CARD_ERR_COPY and leaves the first card and its stored bytes
    // untouched.
    ASSERT_EQ(doc.AddTitleFromFile(Edition("in/a.lx", "First", "ebook:news/1"), true), 1);
    const std::string firstFile = lumotest::ReadFile(doc.CardAt(0).storedPath);
    EXPECT_EQ(doc.AddTitleFromFile(Edition("in/b.lx", "Second", "ebook:news:1"), true), 0);
    EXPECT_EQ(ui.hintCards.back().lastError, static_cast<std::uint32_t>(CARD_ERR_COPY));
    EXPECT_EQ(doc.GetCardCount(), 1);
    EXPECT_EQ(lumotest::ReadFile(doc.CardAt(0).storedPath), firstFile);
}

TEST_F(LibraryTest, SystemImagesAreSentAndFailuresReported) {
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    // A system image is sent once through the sender with file type 6, a remote name ending in
    // .lff, and the context value shown.
    EXPECT_EQ(doc.AddTitleFromFile(SystemImage("sys.lx", 3), true), 1);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].fileType, 6);
    EXPECT_EQ(sender.sent[0].remoteName, "sys.lff");
    EXPECT_EQ(sender.sent[0].context, 0xF000BAADu);

    // sender.result makes the next send fail with code 13. The add then returns 0 and shows one
    // message carrying both EB_ERR_13 and the general error text.
    sender.result = 13;
    ui.messages.clear();
    EXPECT_EQ(doc.AddTitleFromFile(folder / "sys.lx", true), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("EB_ERR_13"), std::string::npos);
    EXPECT_NE(ui.messages[0].find("Error was encountered"), std::string::npos);

    // A four-byte file is too short to hold a title header, so the add fails with a "Can't read
    // title header" message.
    lumotest::WriteFile(folder / "short.lx", "tiny");
    EXPECT_EQ(doc.AddTitleFromFile(folder / "short.lx", true), 0);
    EXPECT_NE(ui.messages.back().find("Can't read title header"), std::string::npos);
}

TEST_F(LibraryTest, AutoAddImportsThenDeletesOnlyWhatIsSafelyInTheLibrary) {
    const std::string autoAdd = folder / "lib/AutoAdd";
    settings.WriteString(autoAdd, "Data Locations", "AutoAddDir");
    // The auto-add folder holds one good edition, an unreadable one, annotations for the good one,
    // notes with no edition, an unrelated file, a folder named like an edition, and a system image
    // whose send fails with result 12. Only the good edition is imported and removed from the
    // folder; its annotations move beside its stored copy.
    Edition("lib/AutoAdd/good.lx", "Good", "ebook:good");
    lumotest::WriteFile(autoAdd + "/broken.lx", std::string(300, 'x'));
    lumotest::WriteFile(autoAdd + "/good.LA", "annotations");
    lumotest::WriteFile(autoAdd + "/orphan.ln", "notes for nothing");
    lumotest::WriteFile(autoAdd + "/readme.txt", "other file");
    std::filesystem::create_directories(autoAdd + "/old.lx");
    SystemImage("lib/AutoAdd/unsent.lx", 1);
    sender.result = 12;

    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    ASSERT_EQ(doc.GetCardCount(), 1);
    const CLXCard& card = doc.CardAt(0);
    EXPECT_FALSE(std::filesystem::exists(autoAdd + "/good.lx"));
    for (const char* kept : {"broken.lx", "orphan.ln", "readme.txt", "old.lx", "unsent.lx"})
        EXPECT_TRUE(std::filesystem::exists(autoAdd + "/" + kept)) << kept;
    ASSERT_EQ(card.markups.size(), 1u);
    EXPECT_EQ(card.markups[0].path,
              (std::filesystem::path(card.storedPath).parent_path() / "good.LA").string());
    EXPECT_TRUE(std::filesystem::exists(card.markups[0].path));

    // The library on disk already holds what was deleted from the folder.
    CLXLibraryDoc reread(settings, ui, &sender);
    // The first document closes after the second is constructed but before it opens, so the reread
    // sees the saved file and a released lock.
    doc.OnCloseDocument();
    ASSERT_TRUE(reread.OnOpenDocument(LibraryPath()));
    EXPECT_EQ(reread.GetCardCount(), 1);
}

TEST_F(LibraryTest, ImportedFilesStayWhenTheLibraryCannotBeSaved) {
    // The library file holds text that is not a library, so the open fails and the document cannot
    // save. Importing a folder then leaves its editions where they are, and the file stays
    // unchanged.
    lumotest::WriteFile(LibraryPath(), "not a library");
    Edition("drop/a.lx", "A", "ebook:a");
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_FALSE(doc.OnOpenDocument(LibraryPath()));
    doc.ImportDirectory(folder / "drop", true);
    EXPECT_TRUE(std::filesystem::exists(folder / "drop/a.lx"));
    EXPECT_EQ(lumotest::ReadFile(LibraryPath()), "not a library");
}

TEST_F(LibraryTest, AutoAddInsideTheBookDirectoryKeepsTheStoredFiles) {
    // When the auto-add folder is the book directory itself, the editions found there are the
    // stored files, and importing them must not delete them.
    settings.WriteString(folder / "lib/Books", "Data Locations", "AutoAddDir");
    Edition("lib/Books/x.lx", "X", "ebook:x", "G", "");
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    ASSERT_EQ(doc.GetCardCount(), 1);
    EXPECT_TRUE(std::filesystem::exists(doc.CardAt(0).storedPath));
}

TEST_F(LibraryTest, DeletingTitles) {
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    doc.AddTitleFromFile(Edition("in/a.lx", "A", "ebook:a"), false);
    doc.AddTitleFromFile(Edition("in/b.lx", "B", "ebook:b", "G", "bob"), false);
    doc.AddTitleFromFile(Edition("in/c.lx", "C", "ebook:c", "G", "bob"), false);
    ASSERT_EQ(doc.GetCardCount(), 3);
    // Index 3 is one past the last card, so SetDeleteMarks returns kBadTitleIndex.
    EXPECT_EQ(doc.SetDeleteMarks(3, true, true), kBadTitleIndex);

    // A title whose file cannot be removed keeps its card, and the failure is reported.
    CLXCard undeletable = doc.GetCard(0);
    const CLXCard original = undeletable;
    // /proc/self/status cannot be removed, so the deletion returns CARD_ERR_DELETE. All three
    // cards stay, and card 0 keeps presence 1.
    undeletable.storedPath = "/proc/self/status";
    doc.SetCard(0, undeletable);
    doc.SetDeleteMarks(0, true, true);
    EXPECT_EQ(doc.DeleteMarkedTitles(), CARD_ERR_DELETE);
    EXPECT_EQ(doc.GetCardCount(), 3);
    EXPECT_EQ(doc.CardAt(0).presence, 1u);
    // The original card is restored and unmarked before the next deletion, so only cards 1 and 2
    // take part in it.
    doc.SetCard(0, original);
    doc.SetDeleteMarks(0, false, false);
    // Card 1 is marked with both flags and leaves the library. Card 2 is marked with the last flag
    // false, so its file goes but its card stays with presence 2.
    doc.SetDeleteMarks(1, true, true);
    doc.SetDeleteMarks(2, true, false);
    EXPECT_EQ(doc.DeleteMarkedTitles(), 0);
    ASSERT_EQ(doc.GetCardCount(), 2);
    EXPECT_EQ(doc.CardAt(1).title, "C");
    EXPECT_EQ(doc.CardAt(1).presence, 2u);
    // After the deletion, indexes shift down: C moves from 2 to 1, and B's identity is no longer
    // found.
    EXPECT_EQ(doc.FindCard("bob", "ebook:b"), -1);
    EXPECT_EQ(doc.FindCard("bob", "ebook:c"), 1);
    // DeleteTitle returns 1 when it has removed the title, and CARD_ERR_INTERNAL for an index past
    // the end.
    EXPECT_EQ(doc.DeleteTitle(0, true, true), 1);
    EXPECT_EQ(doc.GetCardCount(), 1);
    EXPECT_EQ(doc.DeleteTitle(5, true, true), CARD_ERR_INTERNAL);
}

// Deleted titles go to the desktop's trash, edition and markups alike, and the last deletion can
// be taken back: the files come back from the trash and the cards to their places with their
// categories and markups.
TEST_F(LibraryTest, DeletedTitlesGoToTheTrashAndComeBackWithUndo) {
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    for (const char* name : {"a", "b", "c"})
        doc.AddTitleFromFile(
            Edition(std::string("in/") + name + ".lx", name, std::string("ebook:") + name), false);
    // A notes markup is attached to card a, and card a is filed in a new category, Mine, so that
    // undo has both a markup and a category to give back.
    CLXMarkup notes;
    notes.SetFromPath(folder / "lib/Books/R1/a.ln");
    lumotest::WriteFile(notes.path, "notes");
    ASSERT_TRUE(doc.AttachMarkup(notes));
    CLXCategory mine;
    ASSERT_EQ(mine.InitCategory(std::string("Mine"), 0, std::nullopt, false), 0);
    CLXCategoryListNode* node = nullptr;
    AddCategory(doc.Categories(), mine, node);
    CLXCard filed = doc.GetCard(0);
    filed.categories.push_back(node->category.id);
    doc.SetCard(0, filed);
    const std::vector<CLXCard> before = {doc.GetCard(0), doc.GetCard(1), doc.GetCard(2)};
    EXPECT_FALSE(doc.CanUndoDeletion());

    // FilesHaveTrash reports whether the files of cards 0 and 2 can go to the trash before any
    // deletion is tried.
    EXPECT_TRUE(doc.FilesHaveTrash({0, 2}, true));
    doc.SetDeleteMarks(0, true, true);
    doc.SetDeleteMarks(2, true, false);
    ASSERT_EQ(doc.DeleteMarkedTitles(), 0);
    ASSERT_EQ(doc.GetCardCount(), 2);
    EXPECT_EQ(doc.CardAt(0).title, "b");
    EXPECT_EQ(doc.CardAt(1).presence, 2u);
    // The trash lies under data/Trash in the fixture's folder, with files and info subfolders as
    // in the freedesktop trash layout.
    const std::string trash = folder / "data/Trash/files/";
    for (const char* name : {"a.lx", "a.ln", "c.lx"})
        EXPECT_TRUE(std::filesystem::exists(trash + name)) << name;
    for (const CLXCard& card : {before[0], before[2]})
        EXPECT_FALSE(std::filesystem::exists(card.storedPath)) << card.storedPath;
    EXPECT_FALSE(std::filesystem::exists(notes.path));
    // LastDeletion holds c before a, the reverse of their indexes. Its entry for a lists two
    // trashed files, the edition and its notes.
    ASSERT_EQ(doc.LastDeletion().size(), 2u);
    EXPECT_EQ(doc.LastDeletion()[0].card.title, "c");
    EXPECT_EQ(doc.LastDeletion()[1].files.size(), 2u);

    ui.hints.clear();
    // Undo brings every file back and restores each card at its old index with presence 1, its
    // categories and its markups. It sends a single HINT_REBUILD, leaves both trash folders empty,
    // and allows no second undo.
    EXPECT_EQ(doc.UndoLastDeletion().titlesNotBack, 0);
    EXPECT_FALSE(doc.CanUndoDeletion());
    EXPECT_EQ(ui.hints, std::vector<int>{HINT_REBUILD});
    ASSERT_EQ(doc.GetCardCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(doc.CardAt(i).title, before[size_t(i)].title);
        EXPECT_EQ(doc.CardAt(i).presence, 1u);
        EXPECT_EQ(doc.CardAt(i).categories, before[size_t(i)].categories);
    }
    ASSERT_EQ(doc.CardAt(0).markups.size(), 1u);
    EXPECT_EQ(lumotest::ReadFile(notes.path), "notes");
    EXPECT_TRUE(std::filesystem::is_empty(folder / "data/Trash/files"));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "data/Trash/info"));
    // The library was saved with the titles back.
    CLXLibraryDoc reread(settings, ui, &sender);
    doc.OnCloseDocument();
    ASSERT_TRUE(reread.OnOpenDocument(LibraryPath()));
    EXPECT_EQ(reread.GetCardCount(), 3);
}

// Undo once took back whatever lay in the trash under the name a deleted file was given there,
// with its record: after the trash was emptied, another program's file. Only the file that went
// there, under the record written for it, comes back; otherwise nothing is touched, the card comes
// back without it, and the undo says which title's file is no longer in the trash.
TEST_F(LibraryTest, UndoTakesBackOnlyTheFileItPutInTheTrash) {
    const std::string trash = folder / "data/Trash/";
    struct Case {
        const char* what;
        std::function<void(const lumo::TrashedFile&)> meanwhile;
    };
    // Overwrites the trash record with one naming a different original path, as another program's
    // record would.
    const auto otherProgramsRecord = [](const lumo::TrashedFile& file) {
        lumotest::WriteFile(
            file.infoPath,
            "[Trash Info]\nPath=/home/other/a.lx\nDeletionDate=2030-01-01T00:00:00\n");
    };
    const Case cases[] = {
        {"the trash was emptied",
         [](const lumo::TrashedFile& file) {
             std::filesystem::remove(file.trashedPath);
             std::filesystem::remove(file.infoPath);
         }},
        {"the trash was emptied, and another program trashed a file of the same name",
         [&](const lumo::TrashedFile& file) {
             lumotest::WriteFile(file.trashedPath, "another program's file");
             otherProgramsRecord(file);
         }},
        {"another program's record for the same file name",
         [&](const lumo::TrashedFile& file) { otherProgramsRecord(file); }},
        {"another file in its place, under the record written for it",
         [](const lumo::TrashedFile& file) {
             const std::string bytes = lumotest::ReadFile(file.trashedPath);
             std::filesystem::remove(file.trashedPath);
             lumotest::WriteFile(file.trashedPath, bytes);
         }},
    };
    // Each case starts from empty data and library folders and deletes one title to the trash. The
    // case then changes the trash, and the trashed file and record are read as they stand after
    // that change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder / "data");
        std::filesystem::remove_all(folder / "lib");
        std::filesystem::create_directories(folder / "lib/Books");
        CLXLibraryDoc doc(settings, ui, &sender);
        ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
        doc.AddTitleFromFile(Edition("in/a.lx", "A", "ebook:a"), false);
        const std::string edition = doc.CardAt(0).storedPath;
        doc.SetDeleteMarks(0, true, true);
        ASSERT_EQ(doc.DeleteMarkedTitles(), 0);
        const lumo::TrashedFile trashed = doc.LastDeletion().at(0).files.at(0);
        c.meanwhile(trashed);
        const std::string fileThen = lumotest::ReadFile(trashed.trashedPath);
        const std::string recordThen = lumotest::ReadFile(trashed.infoPath);

        // Undo must leave that file and record exactly as read and report the edition as not found
        // under the title A. It still brings the card back, with presence 2 and no file.
        const UndoOutcome outcome = doc.UndoLastDeletion();
        ASSERT_EQ(outcome.filesLeft.size(), 1u);
        EXPECT_EQ(outcome.filesLeft[0].title, "A");
        EXPECT_EQ(outcome.filesLeft[0].path, edition);
        EXPECT_EQ(outcome.filesLeft[0].error, std::errc::no_such_file_or_directory);
        EXPECT_FALSE(std::filesystem::exists(edition));
        EXPECT_EQ(lumotest::ReadFile(trashed.trashedPath), fileThen);
        EXPECT_EQ(lumotest::ReadFile(trashed.infoPath), recordThen);
        ASSERT_EQ(doc.GetCardCount(), 1);
        EXPECT_EQ(doc.CardAt(0).presence, 2u);
        doc.OnCloseDocument();
    }
}

// A window's view of the library: the rows it showed at the last hint that rebuilt it. A message
// box lets the window paint, so when one opens every row must still show the card it showed.
class ViewCheckingUI : public RecordingUI {
public:
    // Holds a reference to the caller's pointer, so the document can be built after this UI and
    // the pointer set once it exists.
    explicit ViewCheckingUI(const CLXLibraryDoc*& doc) : doc_(doc) {}
    // Only hints that rebuild the list refresh the recorded rows; any other hint leaves the window
    // showing what it showed before.
    void UpdateAllViews(int hint, const CLXCard* card) override {
        RecordingUI::UpdateAllViews(hint, card);
        if (hint != HINT_REBUILD && hint != HINT_TITLE_ADDED && hint != HINT_REINSTALLED) return;
        rows_.clear();
        for (int i = 0; i < doc_->GetCardCount(); ++i)
            rows_.push_back(doc_->CardAt(i).IdentityKey());
    }
    void ShowMessage(const std::string& caption, const std::string& text, Icon icon) override {
        CheckRows(text);
        RecordingUI::ShowMessage(caption, text, icon);
    }
    bool AskYesNo(const std::string& caption, const std::string& text) override {
        CheckRows(text);
        return RecordingUI::AskYesNo(caption, text);
    }
    std::vector<std::string> staleBoxes;

private:
    // Records the message text once if any recorded row lies past the document's end or now holds
    // a card of another identity. Cards beyond the recorded rows are not checked.
    void CheckRows(const std::string& text) {
        for (size_t row = 0; row < rows_.size(); ++row) {
            if (int(row) >= doc_->GetCardCount() ||
                doc_->CardAt(int(row)).IdentityKey() != rows_[row]) {
                staleBoxes.push_back(text);
                return;
            }
        }
    }
    // A reference to a pointer, not a pointer, so the value the test sets later is the one read
    // here.
    const CLXLibraryDoc*& doc_;
    std::vector<std::string> rows_;
};

// A deletion whose save failed once showed its message while the cards were gone from the
// document but still in the window's list, which then painted rows of cards that were not there
// and ended the program; an undo showed its failed save before the list had its cards as they
// are.
TEST_F(LibraryTest, NoMessageOpensWhileTheViewsShowCardsThatChanged) {
    // shown stays null until the document exists; the UI reads it only in callbacks, and those
    // come after it is set.
    const CLXLibraryDoc* shown = nullptr;
    ViewCheckingUI view(shown);
    CLXLibraryDoc doc(settings, view, &sender);
    shown = &doc;
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    for (const char* name : {"a", "b", "c"})
        doc.AddTitleFromFile(
            Edition(std::string("in/") + name + ".lx", name, std::string("ebook:") + name), true);
    const std::string moved = LibraryPath() + ".kept";
    // Saves fail, even for root: a folder stands where the library file is renamed to.
    const auto blockSaves = [&] {
        std::filesystem::rename(LibraryPath(), moved);
        // A folder where the library file is expected cannot be replaced by a rename, so every
        // save fails whatever the permissions.
        std::filesystem::create_directories(LibraryPath() + "/in the way");
    };
    const auto unblockSaves = [&] {
        std::filesystem::remove_all(LibraryPath());
        std::filesystem::rename(moved, LibraryPath());
    };

    blockSaves();
    for (int i = 0; i < 3; ++i) doc.SetDeleteMarks(i, true, true);
    // With saves blocked, deleting all three titles returns kLibraryNotSaved, keeps every card,
    // and shows one message.
    EXPECT_EQ(doc.DeleteMarkedTitles(), int(ids::kLibraryNotSaved));
    EXPECT_EQ(doc.GetCardCount(), 3);
    EXPECT_EQ(view.messages.size(), 1u);

    unblockSaves();
    doc.SetDeleteMarks(0, true, true);
    ASSERT_EQ(doc.DeleteMarkedTitles(), 0);
    blockSaves();
    // An undo whose library cannot be saved is no undo: the title stays deleted, to come back
    // at the next Undo Delete.
    EXPECT_EQ(doc.UndoLastDeletion().titlesNotBack, 0);
    EXPECT_EQ(doc.GetCardCount(), 2);
    EXPECT_TRUE(doc.CanUndoDeletion());
    EXPECT_EQ(view.messages.size(), 2u);
    // An add still succeeds in memory while saves fail, and its failed save shows a third message.
    EXPECT_EQ(doc.AddTitleFromFile(Edition("in/d.lx", "d", "ebook:d"), true), 1);
    EXPECT_EQ(view.messages.size(), 3u);
    unblockSaves();
    // Every message box opened while the recorded rows still matched the document.
    EXPECT_TRUE(view.staleBoxes.empty()) << view.staleBoxes.front();
    doc.OnCloseDocument();
}

// What changed after a deletion: a title added again stays as it is, and a category deleted
// meanwhile is not given back.
TEST_F(LibraryTest, UndoLeavesWhatCameBackMeanwhile) {
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    const std::string sourceOfA = Edition("in/a.lx", "A", "ebook:a", "Poetry");
    doc.AddTitleFromFile(sourceOfA, false);
    doc.AddTitleFromFile(Edition("in/b.lx", "B", "ebook:b", "Poetry"), false);
    doc.SetDeleteMarks(0, true, true);
    doc.SetDeleteMarks(1, true, true);
    ASSERT_EQ(doc.DeleteMarkedTitles(), 0);
    // A is added again after both were deleted, so the undo brings back only B and reports one
    // title not back.
    ASSERT_EQ(doc.AddTitleFromFile(sourceOfA, false), 1);
    CLXCategoryListNode* poetry = nullptr;
    const std::string name = "Poetry";
    ASSERT_EQ(FindCategory(doc.Categories(), &name, nullptr, poetry), 0);
    // Poetry is deleted and purged meanwhile, so B returns filed only under kNewCategoryId, and
    // A's trashed file stays in the trash.
    MarkDeleted({poetry});
    doc.PurgeMissingCategories();

    EXPECT_EQ(doc.UndoLastDeletion().titlesNotBack, 1);
    ASSERT_EQ(doc.GetCardCount(), 2);
    const int b = doc.FindCard("alice", "ebook:b");
    ASSERT_GE(b, 0);
    EXPECT_EQ(doc.CardAt(b).categories, Strings{kNewCategoryId});
    EXPECT_TRUE(std::filesystem::exists(folder / "data/Trash/files/a.lx"));
}

// Where no trash takes a file, the file stays unless the deletion may delete it for good; then
// an undo brings the card back without it.
TEST_F(LibraryTest, WithoutATrashFilesGoOnlyForGood) {
    // A plain file where the trash folder belongs leaves no trash to use.
    lumotest::WriteFile(folder / "data/Trash", "not a folder");
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    doc.AddTitleFromFile(Edition("in/a.lx", "A", "ebook:a"), false);
    CLXMarkup notes;
    notes.SetFromPath(folder / "lib/Books/R1/a.ln");
    lumotest::WriteFile(notes.path, "notes");
    ASSERT_TRUE(doc.AttachMarkup(notes));
    const std::string edition = doc.CardAt(0).storedPath;

    EXPECT_FALSE(doc.FilesHaveTrash({0}, true));
    doc.SetDeleteMarks(0, true, true);
    // With the default disposal, the deletion refuses: CARD_ERR_DELETE is returned, the card and
    // file stay, and there is nothing to undo.
    EXPECT_EQ(doc.DeleteMarkedTitles(), CARD_ERR_DELETE);
    EXPECT_EQ(doc.GetCardCount(), 1);
    EXPECT_TRUE(std::filesystem::exists(edition));
    EXPECT_FALSE(doc.CanUndoDeletion());

    doc.SetDeleteMarks(0, true, true);
    // TrashElseForGood removes the files outright when no trash takes them, and their records have
    // an empty trashed path.
    EXPECT_EQ(doc.DeleteMarkedTitles(FileDisposal::TrashElseForGood), 0);
    EXPECT_EQ(doc.GetCardCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(edition));
    EXPECT_FALSE(std::filesystem::exists(notes.path));
    ASSERT_EQ(doc.LastDeletion().size(), 1u);
    for (const lumo::TrashedFile& file : doc.LastDeletion()[0].files)
        EXPECT_EQ(file.trashedPath, "") << file.originalPath;

    // Undo brings the card back with presence 2 and no markups, since its files are gone for good.
    EXPECT_EQ(doc.UndoLastDeletion().titlesNotBack, 0);
    ASSERT_EQ(doc.GetCardCount(), 1);
    EXPECT_EQ(doc.CardAt(0).presence, 2u);
    EXPECT_TRUE(doc.CardAt(0).markups.empty());
    // Files that went for good from a card that stayed leave nothing to take back.
    doc.AddTitleFromFile(Edition("in/b.lx", "B", "ebook:b"), false);
    doc.SetDeleteMarks(1, true, false);
    EXPECT_EQ(doc.DeleteMarkedTitles(FileDisposal::ForGood), 0);
    EXPECT_FALSE(doc.CanUndoDeletion());
}

TEST_F(LibraryTest, TitlesOnTheReaderAreMarkedAfreshEachTime) {
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    doc.AddTitleFromFile(Edition("in/a.lx", "A", "ebook:a"), false);
    doc.AddTitleFromFile(Edition("in/b.lx", "B", "ebook:b"), false);
    // Builds a two-entry reader list whose first entry carries the given identity and whose second
    // is malformed.
    auto list = [](const std::string& url) {
        CLXReaderTitleList titles;
        titles.LoadFromText(
            "[LumoBook]\nTITLECOUNT=2\nTitle0=filename=\"x.lx\" title=\"\" size=\"1\" "
            "publisher=\"\" author=\"\" url=\"" +
            url +
            "\" username=\"ALICE\"\n"
            "Title1=broken\n");
        return titles;
    };
    // The malformed entry makes the call return CARD_ERR_LIST_FORMAT, yet the well-formed entry
    // still marks card A, matched despite the difference in case.
    EXPECT_EQ(doc.MarkTitlesOnReader(list("EBOOK:A"), true), CARD_ERR_LIST_FORMAT);
    EXPECT_EQ(doc.CardAt(0).onReader, 1u);
    EXPECT_EQ(doc.CardAt(1).onReader, 0u);
    // Marks are set afresh each time: a new list clears A's mark and sets B's, and a rebuild hint
    // follows.
    doc.MarkTitlesOnReader(list("ebook:b"), true);
    EXPECT_EQ(doc.CardAt(0).onReader, 0u);
    EXPECT_EQ(doc.CardAt(1).onReader, 1u);
    EXPECT_EQ(ui.hints.back(), HINT_REBUILD);
}

TEST_F(LibraryTest, CategoriesLeavingCardsAndFindingMatches) {
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    doc.AddTitleFromFile(Edition("in/a.lx", "Alpha", "ebook:a", "Fiction"), false);
    doc.AddTitleFromFile(Edition("in/b.lx", "Beta", "ebook:b", "Fiction"), false);
    doc.AddTitleFromFile(Edition("in/c.lx", "Gamma", "ebook:c", ""), false);
    // A title with no genre is filed as unfiled and new.
    EXPECT_EQ(doc.CardAt(2).categories, (Strings{kUnfiledCategoryId, kNewCategoryId}));

    // Removing the new category leaves the Fiction cards with their genre only.
    doc.RemoveCategoryFromCards("newcatid");
    const std::string fictionId = doc.CardAt(0).categories[0];
    EXPECT_EQ(doc.CardAt(0).categories, Strings{fictionId});
    CLXCategoryListNode* fiction = nullptr;
    ASSERT_EQ(FindCategory(doc.Categories(), nullptr, &fictionId, fiction), 0);
    MarkDeleted({fiction});
    // Purging the deleted Fiction category files cards left with no category as unfiled.
    EXPECT_EQ(doc.PurgeMissingCategories(), 0);
    EXPECT_EQ(doc.CardAt(0).categories, Strings{kUnfiledCategoryId});

    CLXFilter filter;
    // Keywords match parts of titles regardless of case: ETA finds Beta, and mm finds Gamma.
    filter.SetKeyword("ETA");
    filter.AddKeyword("mm");
    doc.SetFilter(filter);
    std::vector<int> found;
    CLXCard card;
    int index = 0;
    // The walk restarts one past each match until FindNextMatch stops returning 0.
    for (int start = 0; doc.FindNextMatch(start, card, index) == 0; start = index + 1)
        found.push_back(index);
    EXPECT_EQ(found, (std::vector<int>{1, 2}));
    // A negative start is CARD_ERR_INTERNAL, and a start at the card count is kNoMoreMatches.
    EXPECT_EQ(doc.FindNextMatch(-1, card, index), CARD_ERR_INTERNAL);
    EXPECT_EQ(doc.FindNextMatch(3, card, index), kNoMoreMatches);
}

// The matching cards the list shows are those the walk finds, after every kind of change; each
// filter is met before the change too, so that an outcome kept from before would show.
TEST_F(LibraryTest, MatchingCardsFollowEveryChangeOfTheLibrary) {
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    const char* genres[] = {"Fiction", "History", ""};
    // Six titles cycle through Fiction, History and no genre, and their owner changes from one
    // title to the next.
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_EQ(doc.AddTitleFromFile(Edition("in/" + n + ".lx", "Alpha " + n, "ebook:" + n,
                                               genres[i % 3], i % 2 ? "bob" : "alice"),
                                       false),
                  1);
    }
    const std::string fictionId = doc.CardAt(0).categories[0];
    // Seven filters, the first left as constructed, cover keywords, a genre category, the new
    // category, an author, and titles on the reader.
    std::vector<CLXFilter> filters(7);
    filters[1].SetKeyword("alpha");
    filters[2].SetKeyword("ALPHA 1");
    filters[3].categories = {fictionId};
    filters[4].categories = {kNewCategoryId};
    filters[5].SetAuthor("author of alpha 2");
    filters[6].SetKeyword("alpha");
    filters[6].onReaderOnly = true;
    // For each filter, compares MatchingCards with a fresh FindNextMatch walk after the change
    // named in the message.
    const auto expectWalk = [&](const std::string& after) {
        for (size_t f = 0; f < filters.size(); ++f) {
            doc.SetFilter(filters[f]);
            std::vector<int> walked;
            CLXCard card;
            int index = 0;
            for (int start = 0; doc.FindNextMatch(start, card, index) == 0; start = index + 1)
                walked.push_back(index);
            EXPECT_EQ(doc.MatchingCards(), walked) << "filter " << f << " after " << after;
        }
    };
    expectWalk("the adds");

    CLXCard renamed = doc.GetCard(1);
    renamed.title = "Omega";
    doc.SetCard(1, renamed);
    expectWalk("a card stored back");
    doc.MarkTitlesSent({doc.GetCard(2)});
    expectWalk("a title sent");
    doc.RemoveCategoryFromCards(kNewCategoryId);
    expectWalk("<New> emptied");
    CLXCategoryListNode* fiction = nullptr;
    ASSERT_EQ(FindCategory(doc.Categories(), nullptr, &fictionId, fiction), 0);
    MarkDeleted({fiction});
    ASSERT_EQ(doc.PurgeMissingCategories(), 0);
    expectWalk("a category deleted");
    ASSERT_EQ(doc.DeleteTitle(0, true, true), 1);
    expectWalk("a title deleted");
    ASSERT_EQ(doc.UndoLastDeletion().titlesNotBack, 0);
    expectWalk("the deletion undone");
    ASSERT_EQ(doc.BuildCategoryList(), 0);
    expectWalk("the categories built afresh");
    ASSERT_EQ(doc.AddTitleFromFile(Edition("in/late.lx", "Alpha late", "ebook:late"), false), 1);
    expectWalk("a title added");
}

TEST_F(LibraryTest, FetchedAndPendingMarkupsFindTheirCards) {
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    doc.AddTitleFromFile(Edition("in/a.lx", "A", "ebook:a"), false);
    CLXMarkup fetched;
    fetched.SetFromPath(folder / "lib/Books/R1/a.lh");
    fetched.SetReaderId("R1");
    fetched.SetTitleOwner("alice");
    // Attaching the same markup a second time fails.
    EXPECT_TRUE(doc.AttachMarkup(fetched));
    EXPECT_FALSE(doc.AttachMarkup(fetched));
    CLXMarkup other;
    other.SetFromPath(folder / "lib/Books/R1/b.ln");
    // A pending markup for b.ln finds no card. ApplyPendingMarkups still returns 0 and empties the
    // pending list, leaving card 0 with its one markup from reader R1.
    doc.AddPendingMarkup(other);
    EXPECT_EQ(doc.ApplyPendingMarkups(), 0);
    EXPECT_TRUE(doc.PendingMarkups().empty());
    ASSERT_EQ(doc.CardAt(0).markups.size(), 1u);
    EXPECT_EQ(doc.CardAt(0).markups[0].readerId, "R1");
    EXPECT_EQ(doc.RemoveMarkups(0), 0);
    EXPECT_TRUE(doc.CardAt(0).markups.empty());
    // RemoveMarkups on index 1, past the single card, is CARD_ERR_INTERNAL.
    EXPECT_EQ(doc.RemoveMarkups(1), CARD_ERR_INTERNAL);
}

TEST_F(LibraryTest, ASecondProgramOnTheSameLibraryOnlyReads) {
    CLXLibraryDoc first(settings, ui, &sender);
    ASSERT_TRUE(first.OnOpenDocument(LibraryPath()));
    first.AddTitleFromFile(Edition("in/a.lx", "A", "ebook:a"), true);
    const std::string before = lumotest::ReadFile(LibraryPath());

    CLXLibraryDoc second(settings, ui, &sender);
    ASSERT_TRUE(second.OnOpenDocument(LibraryPath()));
    // The first document still holds the lock, so the second opens read-only. It reads the cards
    // and can add in memory, but Save fails and the file stays unchanged.
    EXPECT_TRUE(second.IsHeldElsewhere());
    EXPECT_TRUE(second.IsReadOnly());
    EXPECT_EQ(second.GetCardCount(), 1);
    second.AddTitleFromFile(Edition("in/b.lx", "B", "ebook:b"), true);
    EXPECT_FALSE(second.Save());
    EXPECT_EQ(lumotest::ReadFile(LibraryPath()), before);

    // Closing the first document releases the lock, so the third no longer finds the library held
    // elsewhere.
    first.OnCloseDocument();
    CLXLibraryDoc third(settings, ui, &sender);
    ASSERT_TRUE(third.OnOpenDocument(LibraryPath()));
    EXPECT_FALSE(third.IsHeldElsewhere());
}

TEST_F(LibraryTest, OpeningWithoutABookDirectorySetting) {
    // A settings store with no book directory entry makes the open fail with a single "Library
    // Directory was not found" message.
    CLXSettingsStore empty(folder / "empty.ini");
    CLXLibraryDoc doc(empty, ui, &sender);
    EXPECT_FALSE(doc.OnOpenDocument(LibraryPath()));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("Library Directory was not found"), std::string::npos);
}

TEST_F(LibraryTest, CommandLineFileIsImportedAtOpen) {
    CLXLibraryDoc doc(settings, ui, &sender);
    // A file set as pending before the open is imported during the open exactly once, even though
    // its extension is in capitals.
    doc.SetPendingFile(Edition("in/a.LX", "A", "ebook:a"));
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    EXPECT_EQ(doc.GetCardCount(), 1);
    EXPECT_EQ(std::count(ui.hints.begin(), ui.hints.end(), HINT_TITLE_ADDED), 1);
}

// A full disk: the library cannot grow past a few bytes while the limit lasts.
TEST_F(LibraryTest, AFailedSaveIsToldAndLosesNeitherChangesNorFiles) {
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    ASSERT_EQ(doc.AddTitleFromFile(Edition("in/a.lx", "A", "ebook:a"), true), 1);
    ASSERT_EQ(doc.AddTitleFromFile(Edition("in/b.lx", "B", "ebook:b"), true), 1);
    const std::string saved = lumotest::ReadFile(LibraryPath());
    const std::string fileOfA = doc.CardAt(0).storedPath;
    ui.messages.clear();
    {
        // For the rest of this block, file writes are limited to 16 bytes, so every save fails
        // with EFBIG.
        lumotest::FileSizeLimit fullDisk(16);
        CLXCard renamed = doc.GetCard(1);
        renamed.title = "B, second edition";
        doc.SetCard(1, renamed);
        EXPECT_FALSE(doc.Save());
        // A deletion whose save fails deletes nothing.
        doc.SetDeleteMarks(0, true, true);
        // The failed deletion keeps both cards and A's file, and it also clears the delete mark.
        EXPECT_EQ(doc.DeleteMarkedTitles(), static_cast<int>(ids::kLibraryNotSaved));
        EXPECT_EQ(doc.GetCardCount(), 2);
        EXPECT_TRUE(std::filesystem::exists(fileOfA));
        EXPECT_FALSE(doc.CardAt(0).deleteMark);
    }
    EXPECT_EQ(lumotest::ReadFile(LibraryPath()), saved);
    // Each failed save, the edit's and the deletion's, shows a message with the not-saved text and
    // the EFBIG reason.
    ASSERT_EQ(ui.messages.size(), 2u);
    for (const std::string& message : ui.messages) {
        EXPECT_NE(message.find(MessageText(ids::kLibraryNotSaved)), std::string::npos) << message;
        EXPECT_NE(message.find(std::error_code(EFBIG, std::generic_category()).message()),
                  std::string::npos)
            << message;
    }

    // The next save that can write takes every change kept meanwhile.
    EXPECT_TRUE(doc.Save());
    CLXLibraryDoc reread(settings, ui, &sender);
    doc.OnCloseDocument();
    ASSERT_TRUE(reread.OnOpenDocument(LibraryPath()));
    ASSERT_EQ(reread.GetCardCount(), 2);
    EXPECT_EQ(reread.CardAt(1).title, "B, second edition");
}

TEST_F(LibraryTest, ALibraryThatCannotBeLockedIsOnlyRead) {
    {
        CLXLibraryDoc doc(settings, ui, &sender);
        ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
        doc.AddTitleFromFile(Edition("in/a.lx", "A", "ebook:a"), true);
        doc.OnCloseDocument();
    }
    const std::string before = lumotest::ReadFile(LibraryPath());
    // A link that leads nowhere where the lock file should be.
    std::filesystem::remove(CLXLibraryLock::LockPathFor(LibraryPath()));
    std::filesystem::create_symlink(folder / "nowhere", CLXLibraryLock::LockPathFor(LibraryPath()));
    ui.messages.clear();

    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    // Unlike a lock held by another program, this open is read-only with a kLibraryNotLocked
    // message, and IsHeldElsewhere is false.
    EXPECT_TRUE(doc.IsReadOnly());
    EXPECT_FALSE(doc.IsHeldElsewhere());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find(MessageText(ids::kLibraryNotLocked)), std::string::npos);
    EXPECT_EQ(doc.GetCardCount(), 1);
    doc.AddTitleFromFile(Edition("in/b.lx", "B", "ebook:b"), true);
    EXPECT_FALSE(doc.Save());
    doc.OnCloseDocument();
    EXPECT_EQ(lumotest::ReadFile(LibraryPath()), before);
}

// The lock keeps every other save of the library out, so a save's temporary file is a leftover
// whatever its age; one that a writer holds, and names that are not a save's, stay.
TEST_F(LibraryTest, OpeningRemovesTheLeftoversOfSaves) {
    // Writes a file in the library folder and sets its times to the given number of days ago, plus
    // a minute, through utime.
    const auto leftover = [&](const std::string& name, int daysOld) {
        const std::string path = folder / ("lib/" + name);
        lumotest::WriteFile(path, "half a library");
        const time_t when = time(nullptr) - daysOld * 24 * 3600 - 60;
        const utimbuf times{when, when};
        utime(path.c_str(), &times);
        return path;
    };
    // The first three names follow the form of a save's leftover and go unless held. The notours
    // suffix and the name without the leading dot are not a save's, so they stay.
    const std::string old = leftover(".library.lxl.Ab12Cd", 2);
    const std::string recent = leftover(".library.lxl.Ef34Gh", 0);
    const std::string held = leftover(".library.lxl.Ij56Kl", 0);
    const std::string other = leftover(".library.lxl.notours", 2);
    const std::string userFile = leftover("library.lxl.Ab12Cd", 2);
    // An exclusive flock on the held file acts as a writer holding it, so the open must leave that
    // file.
    const int writer = ::open(held.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    ::close(writer);
    for (const std::string& gone : {old, recent})
        EXPECT_FALSE(std::filesystem::exists(gone)) << gone;
    for (const std::string& kept : {held, other, userFile})
        EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
}

TEST_F(LibraryTest, AnAutoAddFileThatCannotBeReadIsToldOnceAndLeft) {
    const std::string autoAdd = folder / "lib/AutoAdd";
    settings.WriteString(autoAdd, "Data Locations", "AutoAddDir");
    Edition("lib/AutoAdd/good.lx", "Good", "ebook:good");
    // A sparse file of 1.5 GB whose info entry claims all of it.
    std::string bytes = lumotest::ReadFile(Edition("huge.lx", "Huge", "ebook:huge"));
    // The info entry is made to claim 1,500,000,000 bytes, and truncate extends the file sparsely
    // to 1,600,000,000 bytes without writing them.
    Put32(bytes, 296 + 4 + 32, 1500000000);
    lumotest::WriteFile(autoAdd + "/huge.lx", bytes);
    ASSERT_EQ(::truncate((autoAdd + "/huge.lx").c_str(), 1600000000), 0);

    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    ASSERT_EQ(doc.GetCardCount(), 1);
    EXPECT_EQ(doc.CardAt(0).title, "Good");
    EXPECT_FALSE(std::filesystem::exists(autoAdd + "/good.lx"));
    EXPECT_TRUE(std::filesystem::exists(autoAdd + "/huge.lx"));
    // The good edition is imported and removed as usual. The unreadable file stays and is named in
    // a single kAutoAddFilesLeft message.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find(MessageText(ids::kAutoAddFilesLeft)), std::string::npos);
    EXPECT_NE(ui.messages[0].find(autoAdd + "/huge.lx"), std::string::npos);
}

}  // namespace
