/*
 * Tests of the main window running on a DemoLibrary whose three titles are placed in AutoAdd
 * before the program starts: search, the category tree, imports by drop and by path, deleting
 * files and titles with the trash and Undo, failed saves, and what is kept between runs.
 * MainWindowTest starts a ProgramSession in SetUp; tests that check what is kept close the window,
 * reset the session and call start again on the same folder. settle runs queued events so that the
 * views catch up with each change. CurrentViewsCheck hooks into RecordingPrompts so that, each
 * time a box would open, it checks that the list and the tree still match the document.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <functional>
#include <memory>

#include "DemoLibrary.h"
#include "library/LXLibraryDoc.h"
#include "library/StartupSettings.h"
#include "testing/RecordingPrompts.h"
#include "testing/TestApp.h"
#include "ui/CategoryTree.h"
#include "ui/HelpWindows.h"
#include "ui/LibListView.h"
#include "ui/LibraryWindowUi.h"
#include "ui/MainWindow.h"
#include "ui/ProgramSession.h"
#include "ui/SearchPanel.h"
#include "ui/TitleListModel.h"

using namespace std::chrono_literals;

namespace {

// A running program on a library of three titles in two genres.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        // Two titles take the default genre, Fiction, and the third is Travel; the owners differ,
        // so each title gets its own "ebook:Title-owner" url, which the tests later look cards up
        // by.
        library.edition(library.autoAddDir() + "/emma.lx", "Emma", "Jane Austen", "alice");
        library.edition(library.autoAddDir() + "/hard.lx", "Hard Times", "Charles Dickens", "bob");
        library.edition(library.autoAddDir() + "/alps.lx", "Alpine Walks", "Ann Hill", "alice",
                        "Travel");
        start();
    }

    void start() {
        session = std::make_unique<ProgramSession>(prompts);
        ProgramSession::Options options;
        options.settingsPath = library.settingsPath();
        // The data folder is where the trash is made, so deleted files land under
        // library.path("data/Trash").
        options.dataFolder = library.path("data");
        options.handOverPatience = 500ms;
        options.handbook = handbook;
        // ASSERT in a void helper returns only from start; a test that goes on with no running
        // session then fails on the calls that follow.
        ASSERT_EQ(session->start(options), ProgramSession::Outcome::Running);
        settle();
    }

    static void settle() {
        // Three rounds, not a wait until idle: enough for events that were posted while earlier
        // events were being handled.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    MainWindow& window() const { return *session->window(); }
    CategoryTree& tree() const { return child<CategoryTree>("categoryTree"); }
    SearchPanel& search() const { return child<SearchPanel>("searchPanel"); }
    QLabel& titleCount() const { return child<QLabel>("titleCountPane"); }
    QAction& action(const char* name) const { return child<QAction>(name); }
    template <typename T>
    T& child(const char* name) const {
        // Looks the child up by object name; the tests depend on the names the window gives its
        // actions and widgets.
        T* found = window().findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    CLXLibraryDoc& document() const { return *session->document(); }
    int rows() const { return window().listView().titleModel().rowCount(); }

    // Reads column 0 row by row, so comparing the result also checks the list's sort order.
    QStringList titles() const {
        QStringList texts;
        const TitleListModel& model = window().listView().titleModel();
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.data(model.index(row, 0), Qt::DisplayRole).toString();
        return texts;
    }

    void chooseCategory(const QString& name) {
        // Searches the whole tree and requires exactly one match; making that item current is what
        // filters the list.
        const auto items = tree().findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        tree().setCurrentItem(items.front());
        settle();
    }

    void selectAllTitles() {
        window().listView().selectAll();
        settle();
    }

    DemoLibrary library;
    RecordingPrompts prompts;
    QString handbook = HANDBOOK_PATH;
    std::unique_ptr<ProgramSession> session;
};

// A box runs an event loop, in which the window paints and its timers run: where one opens, every
// row of the title list must still show the card it showed when the list was built, and every
// category of the tree must still be there. Each box that opened over a view that was not current
// is kept, with what the view got wrong.
class CurrentViewsCheck {
public:
    // The rows are recorded when the check is made and again each time the model resets or changes
    // its layout, which is when the list is rebuilt.
    CurrentViewsCheck(MainWindow& window, CLXLibraryDoc& document)
        : window_(window), document_(document) {
        const TitleListModel& model = window.listView().titleModel();
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { takeRows(); });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] { takeRows(); });
        takeRows();
    }

    // Called before each box opens. A row whose card index is past the end of the document, or
    // whose card's identity key differs from the one recorded when the list was built, counts as
    // stale; the first stale row or category is recorded with the box's text, and the check stops
    // there.
    void check(const QString& box) {
        const TitleListModel& model = window_.listView().titleModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            const int card = model.cardIndexOfRow(row);
            if (card >= document_.GetCardCount() ||
                document_.CardAt(card).IdentityKey() != rows_[size_t(row)]) {
                stale << box + " (title list row " + QString::number(row) + ")";
                return;
            }
            // Every cell is read as painting would read it, so that a row pointing at a changed
            // card is also exercised through data().
            for (int column = 0; column < model.columnCount(); ++column)
                model.data(model.index(row, column), Qt::DisplayRole);
        }
        for (QTreeWidgetItemIterator item(window_.findChild<CategoryTree*>("categoryTree")); *item;
             ++item) {
            const std::string id = categoryIdOf(*item);
            CLXCategoryListNode* node = nullptr;
            // A non-zero result from FindCategory, or a node marked deleted, means the tree still
            // shows a category the document no longer has.
            if (FindCategory(document_.Categories(), nullptr, &id, node) != 0 || node->deleted) {
                stale << box + " (category " + (*item)->text(0) + ")";
                return;
            }
        }
    }

    QStringList stale;

private:
    void takeRows() {
        const TitleListModel& model = window_.listView().titleModel();
        rows_.clear();
        // rows_ is indexed by row and holds the identity key of the card each row showed when the
        // list was built.
        for (int row = 0; row < model.rowCount(); ++row)
            rows_.push_back(document_.CardAt(model.cardIndexOfRow(row)).IdentityKey());
    }

    MainWindow& window_;
    CLXLibraryDoc& document_;
    std::vector<std::string> rows_;
};

}  // namespace

TEST_F(MainWindowTest, SearchNarrowsTheListAsTheUserTypes) {
    SearchPanel& panel = search();
    panel.keywordEdit()->setText("a");
    settle();
    // "a" occurs in all three titles or authors, so nothing is filtered out yet.
    EXPECT_EQ(rows(), 3);
    panel.keywordEdit()->setText("dick");
    // "dick" is expected to match "Dickens" without regard to case, leaving only Hard Times.
    settle();
    EXPECT_EQ(titles(), QStringList{"Hard Times"});
    // The keyword is cleared so that the author box alone narrows the list.
    panel.keywordEdit()->clear();
    panel.authorBox()->setCurrentIndex(panel.authorBox()->findText("Ann Hill"));
    settle();
    EXPECT_EQ(titles(), QStringList{"Alpine Walks"});
    panel.onReaderBox()->setChecked(true);
    settle();
    // No title of this library is on a reader, so the on-reader filter leaves no rows; the count
    // pane keeps its trailing spaces.
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(titleCount().text(), "0 Titles    ");
}

TEST_F(MainWindowTest, CategoryTreeFollowsTheGenresAndChoosesTheTitles) {
    QStringList shown;
    for (QTreeWidgetItemIterator it(&tree()); *it; ++it) shown << (*it)->text(0);
    // The three fixed entries come first, then one category per genre found in the titles.
    EXPECT_EQ(shown, (QStringList{"<All>", "<Unfiled>", "<New>", "Fiction", "Travel"}));

    chooseCategory("Travel");
    EXPECT_EQ(titles(), QStringList{"Alpine Walks"});
    chooseCategory("<New>");
    // Every freshly imported title is in <New>; emptying <New> removes them from that category
    // only, so <All> still shows all three.
    EXPECT_EQ(rows(), 3);
    action("emptyNew").trigger();
    settle();
    EXPECT_EQ(rows(), 0);
    chooseCategory("<All>");
    EXPECT_EQ(rows(), 3);
}

TEST_F(MainWindowTest, DeletedCategoryLeavesItsTitlesUnfiled) {
    chooseCategory("Travel");
    tree().currentItem()->setSelected(true);
    // The single true answers the deletion question with yes.
    prompts.answers = {true};
    action("deleteCategory").trigger();
    settle();
    EXPECT_EQ(prompts.asked, QStringList{"Delete Selected Categories?"});
    EXPECT_TRUE(tree().findItems("Travel", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    // The title keeps its other category.
    const int alps = document().FindCard("alice", "ebook:Alpine Walks-alice");
    // Alpine Walks was in Travel and <New>; once Travel is deleted, only <New> is left.
    EXPECT_EQ(document().CardAt(alps).categories, std::vector<std::string>{kNewCategoryId});
    chooseCategory("<New>");
    EXPECT_EQ(rows(), 3);
}

TEST_F(MainWindowTest, FolderDroppedOnTheListIsImportedWithItsMarkups) {
    const QString folder = library.path("dropped");
    // The second edition sits in a subfolder, so the drop must import folders recursively: 3 + 2 =
    // 5 cards.
    library.edition(folder + "/bleak.lx", "Bleak House", "Charles Dickens", "carol");
    library.edition(folder + "/more/persuasion.lx", "Persuasion", "Jane Austen", "carol");
    // The markup file is named "Title-owner.ln", after the stored edition, so the import can
    // attach it to Bleak House.
    QFile note(folder + "/Bleak House-carol.ln");  // named after the stored edition
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("note");
    note.close();

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(folder)});
    CLibListView& list = window().listView();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &enter);
    // The drop is only sent once the list has accepted the drag enter, as a real drag would.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &drop);
    settle();

    EXPECT_EQ(document().GetCardCount(), 5);
    EXPECT_EQ(rows(), 5);
    EXPECT_EQ(titleCount().text(), "5 Titles    ");
    const int bleak = document().FindCard("carol", "ebook:Bleak House-carol");
    ASSERT_GE(bleak, 0);
    EXPECT_EQ(document().CardAt(bleak).markups.size(), 1u);
    EXPECT_TRUE(prompts.told.isEmpty()) << prompts.told.join('\n').toStdString();
    // The author offered in the search panel follows the library.
    EXPECT_GE(search().authorBox()->findText("Charles Dickens"), 1);
}

TEST_F(MainWindowTest, BrokenEditionsInABatchAreSummarisedOnce) {
    const QString folder = library.path("batch");
    library.edition(folder + "/good.lx", "Good", "A. Writer", "dan");
    for (const char* name : {"/bad1.lx", "/bad2.lx"}) {
        QFile bad(folder + name);
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        // 400 bytes of 'z' are not a valid edition, so the batch holds one good file and two bad
        // ones.
        bad.write(QByteArray(400, 'z'));
    }
    window().importPaths({folder});
    settle();
    ASSERT_EQ(prompts.told.size(), 1);
    // The batch gives one summary, "1 of 3 titles were added", listing each bad file once, instead
    // of one message per file.
    EXPECT_TRUE(prompts.told.front().startsWith("1 of 3 titles were added to your library."));
    EXPECT_EQ(prompts.told.front().count("This file is not a valid Lumo eBook title file:"), 2);
}

TEST_F(MainWindowTest, DeletingFilesKeepsTheCardsDeletingTitlesRemovesThem) {
    chooseCategory("Travel");
    selectAllTitles();
    const std::string stored =
        document().CardAt(window().listView().selectedCards().front()).storedPath;
    prompts.answers = {true};
    action("deleteFiles").trigger();
    settle();
    // Deleting files moves the stored file into the trash under its stored name, while all three
    // cards stay.
    EXPECT_FALSE(QFile::exists(toQString(stored)));
    EXPECT_TRUE(QFile::exists(library.path("data/Trash/files/Alpine Walks-alice.lx")));
    EXPECT_EQ(document().GetCardCount(), 3);
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0],
              "Delete the file of “Alpine Walks”? The title stays in the library.\n\n"
              "The files go to the trash; Edit ▸ Undo Delete brings them back.");
    EXPECT_EQ(prompts.actions, QStringList{"&Delete"});
    // false here means the box's default is not the safe choice: Enter would delete, which is
    // accepted because the files can be taken back from the trash.
    EXPECT_EQ(prompts.safeDefaults, std::vector<bool>{false});

    chooseCategory("<All>");
    selectAllTitles();
    // A "no" answer leaves all three cards in place; only the later "yes" removes them.
    prompts.answers = {false};
    action("deleteTitles").trigger();
    EXPECT_EQ(document().GetCardCount(), 3);
    EXPECT_TRUE(prompts.asked.back().startsWith("Delete the 3 selected titles and their files?"));
    prompts.answers = {true};
    action("deleteTitles").trigger();
    settle();
    EXPECT_EQ(document().GetCardCount(), 0);
    EXPECT_EQ(rows(), 0);
}

// Ctrl+Z after a deletion: the cards come back to the list with their categories, the files
// from the trash.
TEST_F(MainWindowTest, UndoBringsTheDeletedTitlesBack) {
    EXPECT_FALSE(action("undo").isEnabled());
    EXPECT_EQ(action("undo").shortcut(), QKeySequence(QKeySequence::Undo));
    std::vector<CLXCard> before;
    // The cards are copied before the deletion so that, after Undo, they can be compared in order,
    // by title and by categories.
    for (int i = 0; i < document().GetCardCount(); ++i) before.push_back(document().GetCard(i));
    chooseCategory("Fiction");
    selectAllTitles();
    prompts.answers = {true};
    // Fiction holds Emma and Hard Times, so one card is left after the deletion.
    action("deleteTitles").trigger();
    settle();
    ASSERT_EQ(document().GetCardCount(), 1);
    EXPECT_TRUE(action("undo").isEnabled());

    action("undo").trigger();
    settle();
    ASSERT_EQ(document().GetCardCount(), 3);
    for (size_t i = 0; i < before.size(); ++i) {
        const CLXCard& card = document().CardAt(int(i));
        EXPECT_EQ(card.title, before[i].title);
        EXPECT_EQ(card.categories, before[i].categories);
        EXPECT_TRUE(QFile::exists(toQString(card.storedPath))) << card.storedPath;
    }
    EXPECT_EQ(titles(), (QStringList{"Emma", "Hard Times"}));
    // After this single Undo nothing is left to take back, so the action is disabled again.
    EXPECT_FALSE(action("undo").isEnabled());
    EXPECT_TRUE(prompts.told.isEmpty()) << prompts.told.join('\n').toStdString();
}

// Where no trash can take the files the question says so, and Enter would cancel.
TEST_F(MainWindowTest, WithoutATrashTheQuestionSaysTheFilesGoForGood) {
    QDir().mkpath(library.path("data"));
    // A plain file where the trash folder would go keeps the trash from being made.
    QFile notAFolder(library.path("data/Trash"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    chooseCategory("Travel");
    selectAllTitles();
    const std::string stored = document().CardAt(window().listView().selectedCards()[0]).storedPath;
    prompts.answers = {true};
    action("deleteTitles").trigger();
    settle();
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0],
              "Delete “Alpine Walks” and its files?\n\nNo trash can take them on the volume "
              "where they are: they will be deleted for good.");
    // Without a trash the question says the files go for good, and its default is the safe choice,
    // so Enter would cancel.
    EXPECT_EQ(prompts.safeDefaults, std::vector<bool>{true});
    EXPECT_EQ(document().GetCardCount(), 2);
    EXPECT_FALSE(QFile::exists(toQString(stored)));
}

// With the library folder read-only, select all and Delete once ended the program: the box that
// said the library was not saved let the list paint rows of cards that the document had dropped.
// Every change of the library whose save fails now tells so over views that show the library as
// it is, and loses nothing.
TEST_F(MainWindowTest, NoBoxOpensOverAViewOfCardsThatChanged) {
    // beforeEveryBox makes the check run each time a box is about to open, while the views can
    // still paint.
    CurrentViewsCheck views(window(), document());
    prompts.beforeEveryBox = [&](const QString& text) { views.check(text); };
    const QString libraryFile = library.libraryDir() + "/library.lxl";
    const QString kept = libraryFile + ".kept";
    // Saves fail, even for root: a folder stands where the library file is renamed to.
    const auto blockSaves = [&] {
        ASSERT_TRUE(QFile::rename(libraryFile, kept));
        ASSERT_TRUE(QDir().mkpath(libraryFile + "/in the way"));
    };
    const auto unblockSaves = [&] {
        ASSERT_TRUE(QDir(libraryFile).removeRecursively());
        ASSERT_TRUE(QFile::rename(kept, libraryFile));
    };
    const auto deleteAll = [&](const char* command) {
        chooseCategory("<All>");
        selectAllTitles();
        prompts.answers = {true};
        action(command).trigger();
    };
    library.edition(library.path("more/persuasion.lx"), "Persuasion", "Jane Austen", "carol");
    // Each step makes one change while saves fail, and must produce exactly one "could not be
    // saved" message.
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"delete the titles", [&] { deleteAll("deleteTitles"); }},
        {"delete the files", [&] { deleteAll("deleteFiles"); }},
        {"delete a category",
         [&] {
             chooseCategory("Travel");
             tree().currentItem()->setSelected(true);
             prompts.answers = {true};
             action("deleteCategory").trigger();
         }},
        {"import a folder", [&] { window().importPaths({library.path("more")}); }},
        {"undo a deletion",
         [&] {
             // The loop has already blocked saves, so this step unblocks them so that the deletion
             // is saved, then blocks them again before the Undo; the loop's unblockSaves then
             // finds the state it expects.
             unblockSaves();
             chooseCategory("<All>");
             window().listView().selectionModel()->select(
                 window().listView().titleModel().index(0, 0),
                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
             prompts.answers = {true};
             action("deleteTitles").trigger();
             settle();
             blockSaves();
             action("undo").trigger();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        blockSaves();
        prompts.told.clear();
        step.change();
        settle();
        unblockSaves();
        EXPECT_EQ(prompts.told.filter("The library could not be saved").size(), 1)
            << prompts.told.join('\n').toStdString();
    }
    EXPECT_TRUE(views.stale.isEmpty()) << views.stale.join('\n').toStdString();
    // What the failed saves left unsaved is saved with the next change, and lost nowhere; an undo
    // whose save failed left the title deleted, to be taken back by the next Undo Delete.
    ASSERT_TRUE(document().Save());
    action("undo").trigger();
    settle();
    EXPECT_EQ(document().GetCardCount(), 4);
    EXPECT_EQ(rows(), 4);
    window().close();
    session.reset();
    // A restart reads the saved file, so the count and the missing Travel category show that
    // nothing held only in memory was lost.
    start();
    EXPECT_EQ(document().GetCardCount(), 4);
    EXPECT_TRUE(tree().findItems("Travel", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
}

// Undo once took back whatever lay in the trash under the name a title's file had there.
TEST_F(MainWindowTest, UndoSaysWhichTitlesFileIsNoLongerInTheTrash) {
    chooseCategory("Travel");
    selectAllTitles();
    prompts.answers = {true};
    action("deleteTitles").trigger();
    settle();
    const QString inTrash = library.path("data/Trash/files/Alpine Walks-alice.lx");
    const QString record = library.path("data/Trash/info/Alpine Walks-alice.lx.trashinfo");
    // The trash emptied, and another program's file trashed under the same name.
    ASSERT_TRUE(QFile::remove(inTrash));
    ASSERT_TRUE(QFile::remove(record));
    QFile other(inTrash);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("another program's file");
    other.close();
    QFile otherRecord(record);
    ASSERT_TRUE(otherRecord.open(QIODevice::WriteOnly));
    otherRecord.write(
        "[Trash Info]\nPath=/home/other/walks.lx\nDeletionDate=2030-01-01T00:00:00\n");
    otherRecord.close();

    action("undo").trigger();
    settle();
    // Undo leaves the other program's file and record alone and says that the title's file is no
    // longer in the trash.
    ASSERT_EQ(prompts.told.size(), 1);
    EXPECT_TRUE(prompts.told[0].startsWith("The file of “Alpine Walks” is no longer in the trash"))
        << prompts.told[0].toStdString();
    EXPECT_TRUE(QFile::exists(inTrash));
    EXPECT_TRUE(QFile::exists(record));
    const int alps = document().FindCard("alice", "ebook:Alpine Walks-alice");
    ASSERT_GE(alps, 0);
    // The card is back in the library with presence 2, and there is no file at its stored path.
    EXPECT_EQ(document().CardAt(alps).presence, 2u);
    EXPECT_FALSE(QFile::exists(toQString(document().CardAt(alps).storedPath)));
}

TEST_F(MainWindowTest, SearchIsKeptWithTheLibraryForTheNextRun) {
    search().keywordEdit()->setText("emma");
    chooseCategory("Fiction");
    window().close();
    session.reset();
    // The keyword and the chosen category are restored at the next start, and the list is filtered
    // by both again.
    start();
    EXPECT_EQ(search().keywordEdit()->text(), "emma");
    EXPECT_EQ(tree().currentItem()->text(0), "Fiction");
    EXPECT_EQ(titles(), QStringList{"Emma"});
}

TEST_F(MainWindowTest, WindowLayoutIsKeptInTheProfile) {
    window().resize(777, 444);
    window().findChild<QToolBar*>("MainTB")->hide();
    window().close();
    session.reset();
    // The profile is kept in the private state folder, apart from the settings file.
    CLXSettingsStore profile(toBytes(library.path("state/lumoshelf/profile.ini")));
    std::uint32_t value = 0;
    ASSERT_TRUE(profile.ReadNumber("Frame Settings", "Width", value));
    EXPECT_EQ(value, 777u);
    ASSERT_TRUE(profile.ReadNumber("Frame Settings", "Window State", value));
    // A normal window is saved with Window State 0; writing 2 here makes the next start open
    // maximised, as checked below.
    EXPECT_EQ(value, 0u);
    profile.WriteNumber(2, "Frame Settings", "Window State");

    start();
    EXPECT_TRUE(window().isMaximized());
    EXPECT_TRUE(window().findChild<QToolBar*>("MainTB")->isHidden());
    window().close();
    session.reset();

    // A profile kept beside the settings by an earlier version is taken over once.
    QFile::remove(toQString(profile.Path()));
    // Only the old profile, beside settings.ini, is left; the next start reads it and writes the
    // new profile in the state folder.
    CLXSettingsStore old(toBytes(library.path("profile.ini")));
    old.WriteNumber(2, "Frame Settings", "Window State");
    start();
    EXPECT_TRUE(window().isMaximized());
    EXPECT_TRUE(QFile::exists(toQString(profile.Path())));
}

TEST_F(MainWindowTest, TitleHintsBecomeMessages) {
    CLXCard card;
    card.title = "Emma";
    card.author = "Jane Austen";
    card.sourcePath = "/media/emma.lx";
    LibraryWindowUi hints(prompts);
    hints.UpdateAllViews(HINT_ALREADY_IN_LIBRARY, &card);
    hints.UpdateAllViews(HINT_REINSTALLED, &card);
    hints.UpdateAllViews(HINT_REINSTALL_FAILED, &card);
    card.lastError = CARD_ERR_BAD_MAGIC;
    hints.UpdateAllViews(HINT_ADD_FAILED, &card);
    // Four hints give three messages: the failed reinstall tells nothing, and the failed add names
    // the file with the bad magic.
    ASSERT_EQ(prompts.told.size(), 3);
    EXPECT_EQ(prompts.told[0],
              "The following title already exists in your library!\r\n"
              "Title:\t\tEmma\nAuthor:\t\tJane Austen\n");
    EXPECT_EQ(prompts.titles[0], "Title Already In Library");
    EXPECT_EQ(prompts.icons[0], UserPrompts::Icon::Exclamation);
    EXPECT_TRUE(prompts.told[1].startsWith(
        "The following title, which you already own, has been recopied to your library:\n"));
    EXPECT_EQ(prompts.told[2], "This file is not a valid Lumo eBook title file: /media/emma.lx");
    EXPECT_EQ(prompts.titles[2], "New Title");
}

TEST_F(MainWindowTest, CategoryMovedFromTheMenuLandsUnderTheChosenOne) {
    chooseCategory("Travel");
    ASSERT_TRUE(action("moveCategory").isEnabled());
    // A zero-delay shot runs inside the input dialog's own event loop, once the dialog is up, and
    // answers "Fiction".
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->setTextValue("Fiction");
        dialog->accept();
    });
    action("moveCategory").trigger();
    settle();
    const auto fiction = tree().findItems("Fiction", Qt::MatchExactly);
    ASSERT_EQ(fiction.front()->childCount(), 1);
    EXPECT_EQ(fiction.front()->child(0)->text(0), "Travel");
    chooseCategory("<Unfiled>");
    // <Unfiled> is not a category that can be moved, so the action is disabled there.
    EXPECT_FALSE(action("moveCategory").isEnabled());
}

TEST_F(MainWindowTest, TitlesDraggedOntoACategoryAreFiledUnderIt) {
    chooseCategory("<All>");
    selectAllTitles();
    const TitleListModel& model = window().listView().titleModel();
    // The list is sorted by title, so rows 1 and 2 are Emma and Hard Times.
    ASSERT_EQ(titles(), (QStringList{"Alpine Walks", "Emma", "Hard Times"}));
    const std::unique_ptr<QMimeData> mime(model.mimeData({model.index(1, 0), model.index(2, 0)}));
    CategoryTree& categories = tree();
    const QTreeWidgetItem* travel = categories.findItems("Travel", Qt::MatchExactly).front();
    // The drop is aimed at the centre of Travel's row, so the tree files the titles under that
    // item.
    const QPoint at = categories.visualItemRect(travel).center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(categories.viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(categories.viewport(), &drop);
    settle();

    chooseCategory("Travel");
    EXPECT_EQ(rows(), 3);  // Alpine Walks and the two dropped titles
    const int emma = document().FindCard("alice", "ebook:Emma-alice");
    // Emma keeps Fiction and <New> and gains Travel: three categories.
    EXPECT_EQ(document().CardAt(emma).categories.size(), 3u);
}

TEST_F(MainWindowTest, TitleAddedWhileTheReaderIsThereCanBeSentAtOnce) {
    const QString bleak = library.edition(library.path("bleak.lx"), "Bleak House", "C. Dickens");
    // The send action is disabled at this point, so importing asks no question.
    window().importPaths({bleak});  // sending does not work yet: nothing is offered
    settle();
    EXPECT_TRUE(prompts.asked.isEmpty());

    QAction* send = window().readerActions().send;
    send->setEnabled(true);
    std::vector<int> sent;
    // The send action is replaced by a probe that records the selection at the moment send is
    // triggered.
    QObject::connect(send, &QAction::triggered,
                     [&] { sent = window().listView().selectedCards(); });
    const QString walden = library.edition(library.path("walden.lx"), "Walden", "H. D. Thoreau");
    prompts.answers = {true};
    window().importPaths({walden});
    settle();
    EXPECT_EQ(prompts.asked,
              QStringList{"Do you want to download this title to your Lumo eBook now?"});
    // Answering yes sends the new title, selected on its own.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(document().CardAt(sent.front()).title, "Walden");
}

TEST_F(MainWindowTest, ImportButtonRepeatsTheImportChosenLast) {
    auto* button = window().findChild<QToolButton*>("ImportButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->defaultAction(), &action("importTitles"));
    // Choosing from the button's menu makes that entry the button's default action, and the choice
    // is kept across a restart.
    emit button->menu()->triggered(&action("importFolder"));
    EXPECT_EQ(button->defaultAction(), &action("importFolder"));
    window().close();
    session.reset();
    start();
    EXPECT_EQ(window().findChild<QToolButton*>("ImportButton")->defaultAction(),
              &action("importFolder"));
}

// Help ▸ Handbook (F1) shows the handbook in one window of its own; Help ▸ About shows the icon,
// the version, the licence and the Qt version.
TEST_F(MainWindowTest, HelpShowsTheHandbookAndAbout) {
    EXPECT_EQ(action("handbook").shortcut(), QKeySequence(QKeySequence::HelpContents));
    action("handbook").trigger();
    action("handbook").trigger();
    // Triggering the handbook twice leaves a single window, which is reused.
    const auto shown = window().findChildren<HandbookWindow*>();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0]->isVisible());
    EXPECT_TRUE(
        shown[0]->browser().toPlainText().contains("Deleting titles, and taking a deletion back"));
    shown[0]->close();
    settle();

    QString title, text;
    bool withIcon = false;
    // The zero-delay shot runs inside the About box's event loop and reads the box before
    // accepting it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text() + "\n" + box->informativeText();
        withIcon = !box->iconPixmap().isNull();
        box->accept();
    });
    action("about").trigger();
    EXPECT_EQ(title, "About lumoshelf");
    EXPECT_TRUE(text.startsWith("lumoshelf " + toQString(ProductVersion()) + "\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Licence: ")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString("running on Qt ") + qVersion())) << text.toStdString();
    EXPECT_TRUE(withIcon);
    EXPECT_EQ(action("aboutQt").text(), "About &Qt");

    // With a handbook path that does not exist, the action tells the user the path it looked for
    // instead of opening a window.
    window().setHandbook(library.path("nowhere/handbook.html"));
    action("handbook").trigger();
    EXPECT_EQ(prompts.told, QStringList{"The handbook is not installed: " +
                                        library.path("nowhere/handbook.html") + " is missing."});
}
