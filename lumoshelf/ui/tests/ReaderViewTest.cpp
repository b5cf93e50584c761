// The Reader view on its own: rows sorted and searched as the title list's are, the flash bar, the
// list marked as the last one while the reader is away, and the commands that wait for it.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>

#include "library/ReaderTitleList.h"
#include "testing/TestApp.h"
#include "ui/ReaderShelfModel.h"
#include "ui/ReaderView.h"

namespace {

// Shelf built from a title list of four entries: Title1 is marked as in the library; Title2 has an
// unreadable size ("x") and all three markups; Title3's file name climbs out of its folder.
lumo::ReaderShelf Shelf() {
    CLXReaderTitleList list;
    list.LoadFromText(
        "[LumoBook]\nVersion=1.0\nTITLECOUNT=4\n"
        "Title0=filename=\"b.lx\" size=\"3000\" LA=\"yes\" LH=\"no\" LN=\"no\" title=\"banana\" "
        "author=\"Zed\" publisher=\"\" url=\"\" username=\"ann\"\n"
        "Title1=filename=\"a.lx\" size=\"1000\" LA=\"no\" LH=\"no\" LN=\"no\" title=\"Apple\" "
        "author=\"Young\" publisher=\"Orchard Press\" url=\"\" username=\"\"\n"
        "Title2=filename=\"c.lx\" size=\"x\" LA=\"yes\" LH=\"yes\" LN=\"yes\" title=\"cherry\" "
        "author=\"Xu\" publisher=\"\" url=\"\" username=\"bob\"\n"
        "Title3=filename=\"../d.lx\" size=\"10\" LA=\"no\" LH=\"no\" LN=\"no\" title=\"Date\" "
        "author=\"Wu\" publisher=\"\" url=\"\" username=\"bob\"\n");
    lumo::ReaderShelf shelf;
    EXPECT_EQ(lumo::ReadReaderShelf(list, shelf), 0);
    shelf.readerId = "VIEW-1";
    shelf.readAt = std::chrono::system_clock::now();
    // The free flash equals the known sizes, 3000 + 1000 + 10 = 4010, so titles and free flash are
    // the same size; both show as 4 KB in the bar's text.
    shelf.flashFree = 4010;
    shelf.titles[1].inLibrary = true;
    return shelf;
}

QStringList Column(const ReaderShelfModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

TEST(ReaderView, RowsSortByEveryColumnAndTheSearchNarrowsThem) {
    TestApp();
    ReaderShelfModel model;
    model.setShelf(Shelf());
    // Titles start in case-insensitive order: "banana" falls between "Apple" and "cherry".
    EXPECT_EQ(Column(model, ReaderShelfModel::TitleColumn),
              (QStringList{"Apple", "banana", "cherry", "Date"}));
    // Title2's size "x" shows as "unknown".
    EXPECT_EQ(Column(model, ReaderShelfModel::SizeColumn), (QStringList{"1", "2", "unknown", "1"}));
    EXPECT_EQ(Column(model, ReaderShelfModel::InLibraryColumn),
              (QStringList{"Yes", "No", "No", "No"}));
    EXPECT_EQ(model.index(2, ReaderShelfModel::MarkupsColumn).data().toString(),
              "annotations, highlights, notes");
    EXPECT_TRUE(
        model.index(3, ReaderShelfModel::TitleColumn)
            .data(Qt::ToolTipRole)
            .toString()
            .contains("The reader names this file with a path that leads out of its folder."));

    // Clicking the current sort heading reverses it, so "Date" comes first.
    model.clickHeading(ReaderShelfModel::TitleColumn);
    EXPECT_EQ(Column(model, ReaderShelfModel::TitleColumn).first(), "Date");
    model.clickHeading(ReaderShelfModel::AuthorColumn);
    EXPECT_EQ(Column(model, ReaderShelfModel::AuthorColumn),
              (QStringList{"Wu", "Xu", "Young", "Zed"}));
    // Rows map back to list entries: Title2 (unknown size) is first and Title0 (3000, the largest)
    // is last.
    model.clickHeading(ReaderShelfModel::SizeColumn);
    EXPECT_EQ(model.listIndexOfRow(0), 2);  // an unknown size sorts first
    EXPECT_EQ(model.listIndexOfRow(3), 0);

    // The search ignores case and looks at the publisher too.
    model.setSearch("orchard");
    EXPECT_EQ(Column(model, ReaderShelfModel::TitleColumn), QStringList{"Apple"});
    // Every word must match somewhere in a row: Title2 also has user bob but is "c.lx", so only
    // Title3 remains.
    model.setSearch("BOB d.lx");
    EXPECT_EQ(Column(model, ReaderShelfModel::TitleColumn), QStringList{"Date"});
    model.setSearch("");
    EXPECT_EQ(model.rowCount(), 4);
}

TEST(ReaderView, ShowsTheFlashAndMarksTheLastListWhileTheReaderIsAway) {
    TestApp();
    ReaderView view;
    auto* read = view.findChild<QPushButton*>("readReaderList");
    auto* copy = view.findChild<QPushButton*>("copyToLibrary");
    auto* missing = view.findChild<QPushButton*>("copyMissing");
    auto* status = view.findChild<QLabel*>("readerListStatus");
    auto* flash = view.findChild<QProgressBar*>("readerFlash");
    // Nothing can be read before a reader is connected.
    EXPECT_FALSE(read->isEnabled());

    view.setConnected(true);
    view.showShelf(Shelf());
    EXPECT_TRUE(read->isEnabled());
    EXPECT_TRUE(missing->isEnabled());
    EXPECT_FALSE(copy->isEnabled());  // until titles are selected
    EXPECT_TRUE(status->text().startsWith("4 titles on the reader VIEW-1"))
        << status->text().toStdString();
    EXPECT_EQ(flash->format(), "Titles take 4 KB; 4 KB of flash is free.");
    EXPECT_EQ(flash->value(), 500);

    std::vector<int> asked;
    QObject::connect(&view, &ReaderView::copyRequested,
                     [&](const std::vector<int>& indexes) { asked = indexes; });
    // Row 0 is "Apple", which is Title1, so the copy request carries list index 1.
    view.table().selectionModel()->select(view.table().model()->index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(copy->isEnabled());
    copy->click();
    EXPECT_EQ(asked, std::vector<int>{1});

    // The rows stay while the reader is away, but copying waits for it.
    view.setConnected(false);
    EXPECT_TRUE(status->text().startsWith("This is the last list read from the reader VIEW-1"))
        << status->text().toStdString();
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_EQ(view.table().model()->rowCount(), 4);

    lumo::ReaderShelf unknown = Shelf();
    // With no free flash known, the text drops the free part and adds the problem instead.
    unknown.flashFree.reset();
    unknown.flashProblem = "The reader's status gives a negative free flash (-3).";
    view.setConnected(true);
    view.showShelf(unknown);
    EXPECT_EQ(flash->format(),
              "Titles take 4 KB. The reader's status gives a negative free flash (-3).");
}

// Row 0 ("Apple") has no markups icon while row 2 ("cherry") has one. Row 2 must still be as high
// as a small icon, even though the first row carries none.
TEST(ReaderView, EveryRowIsAsHighAsTheMarkupsIconWhateverTheFirstRowHolds) {
    TestApp();
    ReaderView view;
    view.showShelf(Shelf());
    view.resize(800, 400);
    view.show();
    QCoreApplication::processEvents();
    const QAbstractItemModel& model = *view.table().model();
    ASSERT_TRUE(model.index(0, ReaderShelfModel::MarkupsColumn).data(Qt::DecorationRole).isNull());
    const QModelIndex marked = model.index(2, ReaderShelfModel::MarkupsColumn);
    ASSERT_FALSE(marked.data(Qt::DecorationRole).isNull());
    const int iconHeight = view.table().style()->pixelMetric(QStyle::PM_SmallIconSize);
    EXPECT_GE(view.table().visualRect(marked).height(), iconHeight);
}

}  // namespace
