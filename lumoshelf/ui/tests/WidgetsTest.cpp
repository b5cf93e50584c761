/*
 * Tests the smaller widgets of the library window, each built from a few inputs made here, such as
 * a sample category list with built-in, nested and deleted nodes, or a card whose files are
 * missing. RecordingPrompts captures what the user would be told, so most tests open no real box;
 * the modal queue and prompt width tests open real dialogs and inspect them while they run.
 * Behaviour that happens in timers, posted events or file watching is waited for with PumpFor or
 * QSignalSpy::wait before it is checked.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "library/LXCard.h"
#include "library/LXCategory.h"
#include "testing/RecordingPrompts.h"
#include "testing/TestApp.h"
#include "ui/CategoriseDialog.h"
#include "ui/CategoryTree.h"
#include "ui/PageBkProps.h"
#include "ui/PortArrivalWatch.h"
#include "ui/SearchPanel.h"
#include "widgets/ModalQueue.h"
#include "widgets/TextConversion.h"
#include "widgets/UserPrompts.h"

namespace {

// A non-zero nameId makes a category with no name of its own, identified by nameId; otherwise the
// given name is used. AddCategory reports the node it inserted through its last argument, and that
// node is returned so callers can add children or mark it deleted.
CLXCategoryListNode* add(CLXCategoryList& list, const std::string& name, const std::string& id,
                         unsigned nameId = 0, bool fixed = false) {
    CLXCategory category;
    if (nameId)
        category.InitCategory(std::nullopt, nameId, id, fixed);
    else
        category.InitCategory(name, 0, id, fixed);
    CLXCategoryListNode* node = nullptr;
    AddCategory(list, category, node);
    return node;
}

// <All>, <Unfiled>, <New>, then Fiction with Crime below it, and a deleted Poetry.
CLXCategoryList sampleCategories() {
    CLXCategoryList list;
    add(list, "", kAllCategoryId, 358, true);
    add(list, "", kUnfiledCategoryId, 359, true);
    add(list, "", kNewCategoryId, 360, true);
    CLXCategoryListNode* fiction = add(list, "Fiction", "guid-F");
    add(fiction->children, "Crime", "guid-C");
    add(list, "Poetry", "guid-P")->deleted = true;
    return list;
}

// Lists item texts depth first, each child after its parent as a slash path, so a grandchild of A
// under B appears as "A/B/C".
QStringList shownNames(const QTreeWidgetItem* parent) {
    QStringList names;
    for (int i = 0; i < parent->childCount(); ++i) {
        names << parent->child(i)->text(0);
        for (const QString& below : shownNames(parent->child(i)))
            names << parent->child(i)->text(0) + "/" + below;
    }
    return names;
}

}  // namespace

TEST(CategoryTree, ShowsBuiltInsFirstWithDisplayNamesAndHidesDeletedNodes) {
    TestApp();
    CLXCategoryList list = sampleCategories();
    CategoryTree tree(list);
    EXPECT_EQ(shownNames(tree.invisibleRootItem()),
              (QStringList{"<All>", "<Unfiled>", "<New>", "Fiction", "Fiction/Crime"}));
}

TEST(CategoryTree, MovesFollowTheCategoryRules) {
    TestApp();
    CLXCategoryList list = sampleCategories();
    CategoryTree tree(list);
    // The spies record each refused move with its message number and each move that succeeds.
    QSignalSpy refused(&tree, &CategoryTree::moveRefused);
    QSignalSpy moved(&tree, &CategoryTree::categoriesMoved);

    // Into its own sub-tree, or a built-in category moved: refused, nothing changes.
    EXPECT_FALSE(tree.moveCategory("guid-F", "guid-C"));
    EXPECT_FALSE(tree.moveCategory(kNewCategoryId, "guid-F"));
    ASSERT_EQ(refused.count(), 2);
    // Only the first refusal's argument is checked.
    EXPECT_EQ(refused.at(0).at(0).toInt(), 1069);
    EXPECT_EQ(moved.count(), 0);

    // Onto a built-in category: to the top level.
    EXPECT_TRUE(tree.moveCategory("guid-C", kUnfiledCategoryId));
    EXPECT_EQ(shownNames(tree.invisibleRootItem()),
              (QStringList{"<All>", "<Unfiled>", "<New>", "Fiction", "Crime"}));
    // With Crime now at the top level, Fiction can go under it; the tree is reordered, and the
    // moved category is left selected.
    EXPECT_TRUE(tree.moveCategory("guid-F", "guid-C"));
    EXPECT_EQ(shownNames(tree.invisibleRootItem()),
              (QStringList{"<All>", "<Unfiled>", "<New>", "Crime", "Crime/Fiction"}));
    EXPECT_EQ(moved.count(), 2);
    EXPECT_EQ(tree.selectedIds(), std::vector<std::string>{"guid-F"});
}

TEST(CategoryTree, ReloadKeepsTheCurrentCategory) {
    TestApp();
    CLXCategoryList list = sampleCategories();
    CategoryTree tree(list);
    // selectId makes guid-C current before the spy starts, so only a change caused by reload would
    // be counted.
    tree.selectId("guid-C");
    QSignalSpy changed(&tree, &CategoryTree::currentCategoryChanged);
    // The list gains a node after the tree was built; reload rereads the list and must make the
    // same category current again without emitting a change.
    add(list, "Travel", "guid-T");
    tree.reload();
    EXPECT_EQ(categoryIdOf(tree.currentItem()), "guid-C");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(tree.selectedNodes().size(), 1u);
}

TEST(CategoriseDialog, RefusesAnEmptyChoiceAndReturnsTheChoiceInTreeOrder) {
    TestApp();
    CLXCategoryList list = sampleCategories();
    RecordingPrompts prompts;
    // The third argument tells whether several titles are being categorised; false means one
    // title, whose categories are chosen at the start. The ids are given with Crime first, but the
    // selection comes back in tree order, New before Crime.
    CategoriseDialog dialog(list, {"guid-C", kNewCategoryId}, false, prompts);
    // One title: its categories are chosen to begin with.
    EXPECT_EQ(dialog.tree().selectedIds(), (std::vector<std::string>{kNewCategoryId, "guid-C"}));

    // An empty choice is refused with a stop message, and the dialog is not accepted.
    dialog.tree().clearSelection();
    dialog.accept();
    EXPECT_EQ(prompts.told, QStringList{"At least 1 category must be selected."});
    EXPECT_EQ(prompts.icons.back(), UserPrompts::Icon::Stop);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // selectId only makes an item current, so setSelected adds each item to the selection;
    // chosenIds then returns them in tree order, Unfiled before Crime.
    dialog.tree().selectId("guid-C");
    dialog.tree().currentItem()->setSelected(true);
    dialog.tree().selectId(kUnfiledCategoryId);
    dialog.tree().currentItem()->setSelected(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosenIds(), (std::vector<std::string>{kUnfiledCategoryId, "guid-C"}));
}

TEST(CategoriseDialog, SeveralTitlesStartWithNothingChosenAndCancelFocused) {
    TestApp();
    CLXCategoryList list = sampleCategories();
    RecordingPrompts prompts;
    // With several titles, the given categories are not chosen at the start, and the Cancel button
    // holds the focus.
    CategoriseDialog dialog(list, {"guid-C"}, true, prompts);
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.tree().selectedIds().empty());
    EXPECT_EQ(dialog.focusWidget(), dialog.buttons().button(QDialogButtonBox::Cancel));
}

// The paths lead to no existing file. FillFromCard returns 0, and 1536 bytes show as 1 KBytes. The
// missing files give one Not Present text and three Not Available texts, and the single markup,
// made from a path ending in .LN, checks only the Notes box.
TEST(PropertiesPage, CardWhoseFileIsGoneShowsNotPresentAndNotAvailable) {
    TestApp();
    CLXCard card;
    card.title = "Emma";
    card.author = "Jane Austen";
    card.storedPath = "/nonexistent/emma.lx";
    card.fileSize = 1536;
    CLXMarkup note;
    note.SetFromPath("/nonexistent/emma.LN");
    card.markups.push_back(note);
    CLXPageBkProps page;
    EXPECT_EQ(page.FillFromCard(card), 0);

    QStringList texts;
    for (const QLabel* label : page.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Emma"));
    EXPECT_TRUE(texts.contains("Jane Austen"));
    EXPECT_TRUE(texts.contains("1 KBytes"));
    EXPECT_EQ(texts.count("Not Present"), 1);
    EXPECT_EQ(texts.count("Not Available"), 3);
    QStringList checked;
    for (const QCheckBox* box : page.findChildren<QCheckBox*>())
        if (box->isChecked()) checked << box->text();
    EXPECT_EQ(checked, QStringList{"Notes"});
}

// The author box has one entry before the names, so index 2 is Dickens, the second name offered.
// Keywords are split on runs of spaces and empty parts are dropped; with no owner chosen,
// usernames is empty. Each of the three edits emits changed once.
TEST(SearchPanel, FieldsFollowTheUserAndClearReportsOnce) {
    TestApp();
    SearchPanel panel;
    panel.setChoices({"Austen", "Dickens"}, {"[none]", "alice"});
    QSignalSpy changed(&panel, &SearchPanel::changed);
    panel.keywordEdit()->setText("  emma   persuasion ");
    panel.authorBox()->setCurrentIndex(2);
    panel.onReaderBox()->setChecked(true);
    const SearchFields fields = panel.fields();
    EXPECT_EQ(fields.keywords, (QStringList{"emma", "persuasion"}));
    EXPECT_EQ(fields.authors, QStringList{"Dickens"});
    EXPECT_TRUE(fields.usernames.isEmpty());
    EXPECT_TRUE(fields.onReaderOnly);
    EXPECT_FALSE(fields.withMarkupsOnly);
    EXPECT_EQ(changed.count(), 3);

    // New choices keep the chosen name where it is still offered.
    panel.setChoices({"Dickens", "Eliot"}, {});
    // Dickens moves to another index but stays chosen; once it is no longer offered, the author
    // choice is cleared.
    EXPECT_EQ(panel.fields().authors, QStringList{"Dickens"});
    panel.setChoices({"Eliot"}, {});
    EXPECT_TRUE(panel.fields().authors.isEmpty());

    // The panel's push button clears every field and emits changed once, not once per field.
    changed.clear();
    panel.findChild<QPushButton*>()->click();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(panel.fields().keywords.isEmpty());
    EXPECT_FALSE(panel.fields().onReaderOnly);
}

// Valid UTF-8 is decoded as UTF-8, bytes that are not valid UTF-8 are read as Windows-1252, and
// toBytes writes UTF-8.
TEST(TextConversion, Utf8WithWindows1252Fallback) {
    EXPECT_EQ(toQString("Caf\xc3\xa9"), QString::fromUtf8("Café"));
    EXPECT_EQ(toQString("Caf\xe9 \x80 \x96"), QString::fromUtf8("Café € –"));
    EXPECT_EQ(toBytes(QString::fromUtf8("Café")), "Caf\xc3\xa9");
}

namespace {

// Runs the event loop for ms milliseconds in slices of up to 10 ms, so timers and posted events
// fire while it waits.
void PumpFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

// What waits in the queue runs once no box is open but the one it belongs to, in the order it
// was posted, never inside the call that posts it; an action that opens a box holds back the
// next until the box has closed.
TEST(ModalQueue, ActionsWaitForOpenBoxesAndRunInOrder) {
    TestApp();
    ModalQueue queue;
    QWidget window;
    QDialog dialog(&window);
    QStringList ran;
    // post does not run the action itself, even when no box is open; the action runs later from
    // the event loop.
    queue.post(&window, [&] { ran << "first"; });
    EXPECT_TRUE(ran.isEmpty());
    // The dialog opens before the loop runs, so "first" must now wait until it closes.
    dialog.open();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    // An action for no window waits while any box is open, but one posted for the open dialog
    // itself runs during the pump.
    queue.post(nullptr, [&] { ran << "second"; });
    queue.post(&dialog, [&] { ran << "over the dialog"; });
    PumpFor(300);
    EXPECT_EQ(ran, QStringList{"over the dialog"});

    dialog.accept();
    // This action opens a modal box with exec, and the box closes itself after 300 ms; the next
    // action must not run inside that nested loop, only after "box closed". PumpFor(800) covers
    // the 300 ms with room to spare.
    queue.post(nullptr, [&] {
        QDialog box;
        box.setModal(true);
        QTimer::singleShot(300, &box, &QDialog::accept);
        ran << "box";
        box.exec();
        ran << "box closed";
    });
    queue.post(nullptr, [&] { ran << "after the box"; });
    PumpFor(800);
    EXPECT_EQ(ran, (QStringList{"over the dialog", "first", "second", "box", "box closed",
                                "after the box"}));
    EXPECT_TRUE(queue.isEmpty());
}

// A box with a short text and a long title is wide enough for the title and the buttons of the
// title bar: "Create new title" was once cut to "Creat... w title".
TEST(DialogPrompts, ABoxIsWideEnoughForItsTitle) {
    TestApp();
    QWidget window;
    DialogPrompts prompts;
    prompts.setParent(&window);
    const QString title = "Could not connect to the Orvane server of the Lumo eBook";
    int width = 0;
    // tell blocks in the box's own loop, so a timer reads the active box's width and closes it; if
    // no box is found, ASSERT_NE leaves the lambda, width stays 0, and the check below fails.
    QTimer::singleShot(100, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        width = box->width();
        box->accept();
    });
    prompts.tell(title, "No.", UserPrompts::Icon::Stop);
    // 120 pixels beyond the title's text width leave room for the buttons of the title bar.
    EXPECT_GE(width, QFontMetrics(QApplication::font()).horizontalAdvance(title) + 120);
}

// The port's path as a simulated reader makes it: a link to its device. The watch tells when the
// path leads to a device, also when the link stayed while its reader went and another came.
TEST(PortArrivalWatch, APortThatLeadsToADeviceAgainOrToAnotherOneHasArrived) {
    TestApp();
    // The port lies in a cradle folder that does not exist yet. pts1 and pts2 are empty files for
    // the link to lead to; each temporary QFile creates its file and closes it at once.
    QTemporaryDir folder;
    const QString port = folder.filePath("cradle/tty");
    QFile(folder.filePath("pts1")).open(QIODevice::WriteOnly);
    QFile(folder.filePath("pts2")).open(QIODevice::WriteOnly);
    PortArrivalWatch watch;
    QSignalSpy arrived(&watch, &PortArrivalWatch::arrived);
    // Watching starts before the folder and the link exist.
    watch.watch(port);

    QDir(folder.path()).mkpath("cradle");
    // A link that leads to an existing file counts as an arrival.
    ASSERT_TRUE(QFile::link(folder.filePath("pts1"), port));
    EXPECT_TRUE(arrived.wait(3000));
    // The reader goes: its device with it, the link stays behind. Another comes.
    QFile::remove(folder.filePath("pts1"));
    PumpFor(300);
    QFile::remove(port);
    ASSERT_TRUE(QFile::link(folder.filePath("pts2"), port));
    EXPECT_TRUE(arrived.wait(3000));
    EXPECT_EQ(arrived.count(), 2);
}
