/*
 * Exercises the title list of the library window: a fixture opens a demo library, adds four
 * titles, builds a CLibListView over it and records the title counts the view posts to a
 * CountReceiver. Tests drive the view as a user would, by emitting heading clicks, pressing menu
 * letters or changing cards through CLXLibraryDoc, and then read the rows back through
 * TitleListModel, whose rows map to card indexes through cardIndexOfRow and rowOfCard. Layout and
 * sort settings go through the CLXSettingsStore profile, and tests read them back only after the
 * view is detached and destroyed. The tests outside the fixture check cell texts and collation
 * ranks on their own cards.
 */
#include <gtest/gtest.h>

#include <QCollator>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <memory>
#include <numeric>

#include "DemoLibrary.h"
#include "library/FileUtil.h"
#include "library/LXCard.h"
#include "library/LXLibraryDoc.h"
#include "library/LibraryFile.h"
#include "testing/RecordingPrompts.h"
#include "testing/TestApp.h"
#include "ui/CollationRanks.h"
#include "ui/LibListView.h"
#include "ui/LibraryWindowUi.h"
#include "ui/TitleListModel.h"
#include "widgets/AppMessageEvent.h"
#include "widgets/AppMessages.h"

namespace {

// Catches the title count the list posts to the main window.
class CountReceiver : public QObject {
public:
    // Takes only the title-count message and passes every other event to QObject, so the receiver
    // still behaves as a normal object. The count travels in wParam, and each delivery appends one
    // entry, so counts lists the posts oldest first.
    bool event(QEvent* event) override {
        if (unsigned(event->type()) != WM_APP_TITLE_COUNT) return QObject::event(event);
        counts.push_back(static_cast<AppMessageEvent*>(event)->wParam());
        return true;
    }
    std::vector<std::intptr_t> counts;
};

// A library of four titles, one without title and author, and a list on it.
class TitleListTest : public ::testing::Test {
protected:
    // TestApp comes first so an application object exists before any widget is built. The four
    // adds give card indexes 0 to 3 in this order (emma, bleak, bede, blank), which later tests
    // rely on; their last arguments, 4000, 9000, 100 and 2500, give the size orders expected
    // below. processEvents delivers the posted count, so counts holds exactly one entry when a
    // test begins.
    void SetUp() override {
        TestApp();
        document.OnOpenDocument(toBytes(library.libraryDir() + "/library.lxl"));
        add("emma.lx", "emma", "Jane Austen", "alice", 4000);
        add("bleak.lx", "Bleak House", "Charles Dickens", "[none]", 9000);
        add("bede.lx", "adam bede", "George Eliot", "bob", 100);
        add("blank.lx", "", "", "carol", 2500);
        view = std::make_unique<CLibListView>(document, profile, &counts);
        documentUi.setListView(view.get());
        view->rebuildRows();
        QCoreApplication::processEvents();
    }
    // Detaches the view before the members are destroyed, so documentUi no longer refers to it
    // when view is freed.
    void TearDown() override { documentUi.setListView(nullptr); }

    // Makes an edition file in the demo library, in the Fiction category, and adds it.
    // AddTitleFromFile must report one title added; a failing ASSERT_EQ in this void helper ends
    // only the helper, not the test.
    void add(const char* name, const std::string& title, const std::string& author,
             const std::string& owner, size_t page) {
        const QString path =
            library.edition(library.path(name), title, author, owner, "Fiction", page);
        ASSERT_EQ(document.AddTitleFromFile(toBytes(path), false), 1);
    }

    // Collects the display text of one column in the current row order, so a blank title comes
    // back as its placeholder text.
    QStringList column(int column) const {
        QStringList texts;
        const TitleListModel& model = view->titleModel();
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.data(model.index(row, column), Qt::DisplayRole).toString();
        return texts;
    }

    // Emits the header's click signal directly; the view handles it as a click on that heading
    // without a mouse or a visible window.
    void clickHeading(int column) { emit view->header()->sectionClicked(column); }

    // Members are built in declaration order and destroyed in reverse: profile needs library's
    // path, documentUi needs prompts, and document needs library.settings and documentUi.
    DemoLibrary library;
    CLXSettingsStore profile{toBytes(library.path("profile.ini"))};
    RecordingPrompts prompts;
    LibraryWindowUi documentUi{prompts};
    CLXLibraryDoc document{library.settings, documentUi};
    CountReceiver counts;
    // Created in SetUp once the document holds its titles; reset by the tests that read the
    // settings a destroyed view leaves.
    std::unique_ptr<CLibListView> view;
};

}  // namespace

// Size cells show whole kilobytes rounded down but never less than 1: 1500 / 1024 and 2047 / 1024
// both give 1, 2048 gives 2, 5000 gives 4, and 0 still shows 1. 2^30 / 1024 = 1048576 is formatted
// with the locale's digit grouping. An empty card shows placeholder title and author, the owner
// "[NONE]" shows as "[none]" while "alice" stays as it is, a title that is not UTF-8 is decoded as
// toQString does, and the on-reader cell has no text.
TEST(TitleListCells, TextsOfTheCells) {
    TestApp();
    const std::pair<std::uint32_t, QString> sizes[] = {
        {0, "1"},    {1500, "1"},
        {2047, "1"}, {2048, "2"},
        {5000, "4"}, {1u << 30, QLocale().toString(1048576)}};  // "1,048,576" in English
    CLXCard card;
    for (const auto& [bytes, shown] : sizes) {
        card.fileSize = bytes;
        EXPECT_EQ(titleCellText(card, TitleListModel::SizeColumn), shown) << bytes;
    }
    EXPECT_EQ(titleCellText(card, TitleListModel::TitleColumn), "Title Not Found");
    EXPECT_EQ(titleCellText(card, TitleListModel::AuthorColumn), "Author Not Found");
    card.username = "[NONE]";
    EXPECT_EQ(titleCellText(card, TitleListModel::OwnerColumn), "[none]");
    card.username = "alice";
    card.title = "Caf\xe9";  // written by an older program
    EXPECT_EQ(titleCellText(card, TitleListModel::OwnerColumn), "alice");
    EXPECT_EQ(titleCellText(card, TitleListModel::TitleColumn), QString::fromUtf8("Café"));
    EXPECT_EQ(titleCellText(card, TitleListModel::OnReaderColumn), "");
}

// Headings follow the column constants in order. widths holds the default widths, 200 for the
// title and 100 for each other column; the header gives each column the larger of that width and
// the size hint its heading needs. After SetUp exactly one count, 4, has been posted.
TEST_F(TitleListTest, HeadingsWidthsAndTheCount) {
    const TitleListModel& model = view->titleModel();
    QStringList headings;
    for (int column = 0; column < model.columnCount(); ++column)
        headings << model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headings,
              (QStringList{"Title", "Author", "Title Size (K)", "Owner", "On eBook", "Markups"}));
    // A column is as wide as its heading needs where that is more than its usual width.
    const int widths[] = {200, 100, 100, 100, 100, 100};
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(view->header()->sectionSize(column),
                  std::max(widths[column], view->header()->sectionSizeHint(column)))
            << column;
    EXPECT_EQ(counts.counts, std::vector<std::intptr_t>{4});
}

// SetUp leaves the list sorted by title ascending, so the first click on that heading reverses it,
// while a click on another heading starts that column ascending. Titles sort by their stored text,
// so the blank card, shown as "Title Not Found", comes before "adam bede"; letter case is ignored,
// so "adam bede" precedes "Bleak House". The header's sort indicator follows the last click.
TEST_F(TitleListTest, ClickingHeadingsSortsAndTogglesTheDirection) {
    clickHeading(TitleListModel::TitleColumn);  // already the sort column: now descending
    EXPECT_EQ(column(0), (QStringList{"emma", "Bleak House", "adam bede", "Title Not Found"}));
    clickHeading(TitleListModel::TitleColumn);
    EXPECT_EQ(column(0), (QStringList{"Title Not Found", "adam bede", "Bleak House", "emma"}));
    clickHeading(TitleListModel::AuthorColumn);
    EXPECT_EQ(column(1),
              (QStringList{"Author Not Found", "Charles Dickens", "George Eliot", "Jane Austen"}));
    clickHeading(TitleListModel::SizeColumn);
    EXPECT_EQ(column(0), (QStringList{"adam bede", "Title Not Found", "emma", "Bleak House"}));
    clickHeading(TitleListModel::SizeColumn);
    EXPECT_EQ(column(0), (QStringList{"Bleak House", "emma", "Title Not Found", "adam bede"}));
    EXPECT_EQ(view->header()->sortIndicatorSection(), TitleListModel::SizeColumn);
    EXPECT_EQ(view->header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

// The sort menu does with letters what the headings do with clicks, and its marks follow the
// sorting however it was chosen.
TEST_F(TitleListTest, TheSortMenuSortsByAnyColumnEitherWayFromTheKeyboard) {
    // addSortActions fills the menu with the sort actions; their texts carry & mnemonics, as the
    // checked texts below show.
    QMenu menu;
    view->addSortActions(menu);
    const auto checked = [&] {
        QStringList marked;
        for (const QAction* action : menu.actions())
            if (action->isChecked()) marked << action->text();
        return marked;
    };
    // Opens the menu and types one letter: the mnemonic triggers its action and closes the menu,
    // which isVisible confirms for each letter.
    const auto press = [&](char letter) {
        menu.popup(QPoint(0, 0));
        QTest::keyClick(&menu, letter);
        EXPECT_FALSE(menu.isVisible()) << letter;
    };
    // From the title sort SetUp leaves, 'a' switches to the author column ascending, 'd' reverses
    // it and moves the header's indicator with it, and 'n' turns it back to ascending.
    press('a');
    EXPECT_EQ(column(1),
              (QStringList{"Author Not Found", "Charles Dickens", "George Eliot", "Jane Austen"}));
    press('d');
    EXPECT_EQ(column(1),
              (QStringList{"Jane Austen", "George Eliot", "Charles Dickens", "Author Not Found"}));
    EXPECT_EQ(view->header()->sortIndicatorSection(), TitleListModel::AuthorColumn);
    EXPECT_EQ(view->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    press('n');
    EXPECT_EQ(column(1),
              (QStringList{"Author Not Found", "Charles Dickens", "George Eliot", "Jane Austen"}));

    // A heading click changes the sort without the menu; when the menu opens again, its checks
    // show the size column and ascending, and Escape closes it without changing the sort.
    clickHeading(TitleListModel::SizeColumn);
    menu.popup(QPoint(0, 0));
    EXPECT_EQ(checked(), (QStringList{"by &Size", "Asce&nding"}));
    QTest::keyClick(&menu, Qt::Key_Escape);
    EXPECT_EQ(view->header()->sortIndicatorSection(), TitleListModel::SizeColumn);
}

// Rows sort as their texts collate, letter case ignored, accents and Windows-1252 bytes as the
// list shows them; rows of equal keys keep the library order, in either direction.
TEST_F(TitleListTest, SortingCollatesTextsAndKeepsTiesInLibraryOrder) {
    // 34 more titles make 38 cards, so every one of the 14 texts below is used several times in
    // each field.
    for (int i = 0; i < 34; ++i)
        add(("more" + std::to_string(i) + ".lx").c_str(), "more " + std::to_string(i), "x", "y",
            100);
    // Case variants, the accented and Windows-1252 texts the comment above names, an empty text,
    // and "a b" against "ab", so the expected order depends on collation and on ties.
    const char* texts[] = {
        "\xC3\xA9mile", "Emile", "emile", "Zo\xC3\xAB", "zoe",          "",    "caf\xE9",
        "Caf\xC3\xA9",  "b",     "B",     "emile",      "\xC3\x89MILE", "a b", "ab"};
    TitleListModel& model = view->titleModel();
    // Each field picks its text with a different stride so title, author and owner don't move
    // together: card 3 gets texts[3] as title, texts[16 % 14] = texts[2] as author and texts[11]
    // as owner. Sizes cycle 0, 4096, 8192, giving many equal sizes.
    for (int i = 0; i < document.GetCardCount(); ++i) {
        CLXCard card = document.GetCard(i);
        card.title = texts[size_t(i) % std::size(texts)];
        card.author = texts[size_t(i * 5 + 1) % std::size(texts)];
        card.username = texts[size_t(i * 3 + 2) % std::size(texts)];
        card.fileSize = std::uint32_t(i % 3) * 4096;
        document.SetCard(i, card);
    }
    // The rows are rebuilt so that every card's new texts take part in the sorts below.
    view->rebuildRows();

    // The expected order is computed independently of the model: a case-insensitive QCollator over
    // case-folded texts.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (const int column : {TitleListModel::TitleColumn, TitleListModel::AuthorColumn,
                             TitleListModel::OwnerColumn, TitleListModel::SizeColumn}) {
        for (const int direction : {TitleListModel::Ascending, TitleListModel::Descending}) {
            std::vector<int> expected(size_t(document.GetCardCount()));
            for (size_t i = 0; i < expected.size(); ++i) expected[i] = int(i);
            // Builds the sort key of the column's field; toQString decodes the bytes as the cells
            // do, so Windows-1252 titles collate as they are shown. For the size column it would
            // pick the owner, but the comparator never calls it there.
            const auto key = [&](int index) {
                const CLXCard& card = document.CardAt(index);
                const std::string& text = column == TitleListModel::TitleColumn    ? card.title
                                          : column == TitleListModel::AuthorColumn ? card.author
                                                                                   : card.username;
                return collator.sortKey(toQString(text).toCaseFolded());
            };
            // Descending multiplies the comparison by -1 instead of reversing the ascending
            // result: equal keys compare 0 either way, so stable_sort leaves them in card order in
            // both directions. Sizes are subtracted as qint64 because the unsigned difference of 0
            // and 4096 would wrap.
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                const int sign = direction == TitleListModel::Descending ? -1 : 1;
                if (column == TitleListModel::SizeColumn)
                    return sign * (qint64(document.CardAt(a).fileSize) -
                                   qint64(document.CardAt(b).fileSize)) <
                           0;
                return sign * key(a).compare(key(b)) < 0;
            });
            // setSort sorts the model directly, without going through the header.
            model.setSort(column, direction);
            std::vector<int> shown;
            for (int row = 0; row < model.rowCount(); ++row)
                shown.push_back(model.cardIndexOfRow(row));
            EXPECT_EQ(shown, expected) << "column " << column << ", direction " << direction;
        }
    }

    // A few rows of many cards, with equal titles.
    for (const int index : {5, 20}) {
        CLXCard card = document.GetCard(index);
        card.title = "Tie";
        card.author = "only these two";
        document.SetCard(index, card);
    }
    CLXFilter twoCards;
    twoCards.SetAuthor("only these two");
    document.SetFilter(twoCards);
    // In both directions the earlier card, 5, stays in the first row, because the tie is settled
    // by library order.
    for (const int direction : {TitleListModel::Ascending, TitleListModel::Descending}) {
        model.setSort(TitleListModel::TitleColumn, direction);
        ASSERT_EQ(model.rowCount(), 2);
        EXPECT_EQ(model.cardIndexOfRow(0), 5) << "direction " << direction;
    }
}

// A library with many distinct titles is collated in two halves at once: the same order as one
// sort by the collation keys, ties in library order, and equal numbers exactly for texts that
// collate alike.
TEST(CollationRanks, ManyTextsCollateAsOneSortWould) {
    // Builds a library file of 12000 cards directly, with a single fixed category whose id is
    // kAllCategoryId.
    TestApp();
    DemoLibrary library;
    LibraryContents contents;
    CLXCategory all;
    all.InitCategory(std::nullopt, 358, std::string(kAllCategoryId), true);
    CLXCategoryListNode* node = nullptr;
    AddCategory(contents.categories, all, node);
    const char* stems[] = {"\xC3\xA9mile", "Emile",       "emile", "Zo\xC3\xAB", "zoe", "",
                           "caf\xE9",      "Caf\xC3\xA9", "b",     "B",          "a b", "ab",
                           "\xC3\x89MILE", "10",          "9"};
    // Every fifth card takes a bare stem and the others take the stem plus i % 7000, so titles
    // repeat and many collate alike: card 7 is stems[7] + " 7", and card 15 is the bare stems[0].
    // Each card gets its own url.
    for (int i = 0; i < 12000; ++i) {
        CLXCard card;
        card.title = std::string(stems[size_t(i) % std::size(stems)]) +
                     (i % 5 == 0 ? "" : " " + std::to_string(i % 7000));
        card.url = "ebook:" + std::to_string(i);
        card.type = CARD_EDITION;
        contents.cards.push_back(card);
    }
    const std::string path = toBytes(library.libraryDir() + "/library.lxl");
    // The contents are stored and written to disk, then opened the way the document opens any
    // library.
    ASSERT_TRUE(lumo::WriteFileAtomically(path, StoreLibrary(contents)));
    RecordingPrompts prompts;
    LibraryWindowUi ui{prompts};
    CLXLibraryDoc document{library.settings, ui};
    ASSERT_TRUE(document.OnOpenDocument(path));

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Reference order: one stable sort of the case-folded collation keys of all cards.
    std::vector<QCollatorSortKey> keys;
    for (int i = 0; i < document.GetCardCount(); ++i)
        keys.push_back(collator.sortKey(toQString(document.CardAt(i).title).toCaseFolded()));
    std::vector<int> expected(keys.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });

    // CollationRanks is given the field to rank; order returns card indexes in collated order, and
    // of returns one rank number per card index.
    CollationRanks ranks([](const CLXCard& card) -> const std::string& { return card.title; });
    EXPECT_EQ(ranks.order(document), expected);
    const std::vector<std::uint32_t>& numbers = ranks.of(document);
    // Only neighbours in sorted order are compared, because equal keys are adjacent there: equal
    // numbers must occur exactly where the keys compare equal, so ranks group texts that collate
    // alike and nothing else.
    for (size_t i = 1; i < expected.size(); ++i) {
        const size_t a = size_t(expected[i - 1]), b = size_t(expected[i]);
        ASSERT_EQ(keys[a].compare(keys[b]) == 0, numbers[a] == numbers[b]) << i;
    }
}

// A title that goes without a rebuild of the list (a box shown before the rebuild, during which the
// user clicks a heading) leaves the sort with the titles that stay.
TEST_F(TitleListTest, ASortBeforeTheRebuildKeepsOnlyTitlesThatStay) {
    // The last card is deleted for good while the rows are still those built for four titles; each
    // heading click then sorts, and no row may point to a card index past the end.
    const int last = document.GetCardCount() - 1;
    ASSERT_EQ(document.DeleteTitle(last, true, false, FileDisposal::ForGood), 1);
    for (const int column : {TitleListModel::SizeColumn, TitleListModel::TitleColumn}) {
        clickHeading(column);
        const TitleListModel& model = view->titleModel();
        ASSERT_EQ(model.rowCount(), document.GetCardCount());
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_LT(model.cardIndexOfRow(row), document.GetCardCount());
    }
}

// SetCard changes the title and onReader of card 0 without a rebuild; the cells at the row found
// before the change show the new text and the on-reader icon, while the markups cell has no icon.
TEST_F(TitleListTest, CellsAndMarkersFollowTheCardWithoutARebuild) {
    const int row = view->titleModel().rowOfCard(0);
    CLXCard card = document.GetCard(0);
    card.title = "Emma (revised)";
    card.onReader = 1;
    document.SetCard(0, card);
    const TitleListModel& model = view->titleModel();
    EXPECT_EQ(model.data(model.index(row, 0), Qt::DisplayRole).toString(), "Emma (revised)");
    EXPECT_FALSE(
        model.data(model.index(row, TitleListModel::OnReaderColumn), Qt::DecorationRole).isNull());
    EXPECT_TRUE(
        model.data(model.index(row, TitleListModel::MarkupsColumn), Qt::DecorationRole).isNull());
    // A screen reader says what the icons, or their absence, show.
    const auto words = [&](int at, int column) {
        return model.data(model.index(at, column), Qt::AccessibleTextRole).toString();
    };
    EXPECT_EQ(words(row, TitleListModel::OnReaderColumn), "On the eBook");
    EXPECT_EQ(words(row, TitleListModel::MarkupsColumn), "No markups");
    EXPECT_EQ(words(row == 0 ? 1 : 0, TitleListModel::OnReaderColumn), "Not on the eBook");
    EXPECT_TRUE(words(row, TitleListModel::TitleColumn).isEmpty());  // its text is read

    // Sorting by that column ascending puts card 0, the only card on the reader, in the last row,
    // 3.
    clickHeading(TitleListModel::OnReaderColumn);
    EXPECT_EQ(view->titleModel().cardIndexOfRow(3), 0);
}

// A change of the library that leaves the same titles in the list (a title sent, marked as on
// the reader) keeps the user's selection and the current row, even when the order changes;
// one that changes which titles pass starts afresh.
TEST_F(TitleListTest, ARebuildOfTheSameTitlesKeepsTheSelection) {
    // Sorting by On eBook first means that marking Bleak House as sent moves its row to the end,
    // so the selection has to follow a moved row.
    clickHeading(TitleListModel::OnReaderColumn);
    const TitleListModel& model = view->titleModel();
    const int bleak = document.FindCard("[none]", "ebook:Bleak House-[none]");
    view->selectionModel()->setCurrentIndex(
        model.index(model.rowOfCard(bleak), 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Counts model resets: a change that keeps the same titles must update the rows in place,
    // without a reset.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    document.MarkTitlesSent({document.GetCard(bleak)});
    EXPECT_EQ(model.rowOfCard(bleak), 3);  // sorted by "On eBook" now
    EXPECT_EQ(view->selectedCards(), std::vector<int>{bleak});
    EXPECT_EQ(view->currentIndex().row(), 3);
    EXPECT_EQ(resets.count(), 0);

    // A keyword filter changes which titles pass: the model resets once, and the selection is
    // gone.
    CLXFilter filter;
    filter.AddKeyword("e");
    document.SetFilter(filter);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_TRUE(view->selectedCards().empty());
}

// Counts are posted events, so processEvents runs before each check of counts. A keyword that
// matches nothing leaves no rows and posts 0; the next keyword, in capitals, still finds Bleak
// House and posts 1.
TEST_F(TitleListTest, FilterThatPassesNothingEmptiesTheListAndCountsZero) {
    CLXFilter filter;
    filter.AddKeyword("no such word");
    document.SetFilter(filter);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->titleModel().rowCount(), 0);
    EXPECT_EQ(counts.counts.back(), 0);

    filter = CLXFilter{};
    filter.AddKeyword("BLEAK");
    document.SetFilter(filter);
    QCoreApplication::processEvents();
    EXPECT_EQ(column(0), QStringList{"Bleak House"});
    EXPECT_EQ(counts.counts.back(), 1);
}

// Changes a width, the column order and the sort, destroys the view, then reads the profile: colN
// holds the width of logical column N, posN holds the logical column at visual position N, and
// direction 1 is descending after the two clicks on Author. Owner is logical column 3, so pos0 is
// 3.
TEST_F(TitleListTest, LayoutSettingsSurviveTheNextRun) {
    view->header()->resizeSection(TitleListModel::AuthorColumn, 177);
    view->header()->moveSection(view->header()->visualIndex(TitleListModel::OwnerColumn), 0);
    clickHeading(TitleListModel::AuthorColumn);
    clickHeading(TitleListModel::AuthorColumn);
    documentUi.setListView(nullptr);
    view.reset();

    std::uint32_t value = 0;
    ASSERT_TRUE(profile.ReadNumber("Listview Settings", "col1", value));
    EXPECT_EQ(value, 177u);
    ASSERT_TRUE(profile.ReadNumber("Listview Settings", "pos0", value));
    EXPECT_EQ(value, 3u);
    ASSERT_TRUE(profile.ReadNumber("Listview Settings", "Sort Column", value));
    EXPECT_EQ(value, 1u);
    ASSERT_TRUE(profile.ReadNumber("Listview Settings", "Sort Direction", value));
    EXPECT_EQ(value, 1u);

    // A fresh view with no count receiver restores all four settings from the same profile.
    CLibListView next(document, profile, nullptr);
    next.rebuildRows();
    EXPECT_EQ(next.header()->sectionSize(TitleListModel::AuthorColumn), 177);
    EXPECT_EQ(next.header()->logicalIndex(0), TitleListModel::OwnerColumn);
    EXPECT_EQ(next.titleModel().sortColumn(), TitleListModel::AuthorColumn);
    EXPECT_EQ(next.titleModel().sortDirection(), TitleListModel::Descending);
}

// The title column takes the width the other columns leave, never less than its own; the widths
// the user set are kept, the title's own width too. Sizes stand right-aligned.
TEST_F(TitleListTest, TheTitleColumnTakesTheSpareWidth) {
    // others sums the widths of every column except the title, column 0.
    QHeaderView* heading = view->header();
    const auto others = [&] {
        int width = 0;
        for (int column = 1; column < TitleListModel::ColumnCount; ++column)
            width += heading->sectionSize(column);
        return width;
    };
    // The view must be shown for the title column to stretch; processEvents lets the resize take
    // effect.
    view->resize(1200, 300);
    view->show();
    QCoreApplication::processEvents();
    EXPECT_GT(view->viewport()->width() - others(), 200);
    EXPECT_EQ(heading->sectionSize(TitleListModel::TitleColumn),
              view->viewport()->width() - others());
    // A width the user gives another column is kept, and the title column shrinks to fill what is
    // left.
    heading->resizeSection(TitleListModel::AuthorColumn, 260);
    EXPECT_EQ(heading->sectionSize(TitleListModel::TitleColumn),
              view->viewport()->width() - others());
    // At 500 pixels the other columns need at least 260 + 4 × 100 = 660, so there is no spare
    // width and the title keeps its minimum of 200.
    view->resize(500, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(heading->sectionSize(TitleListModel::TitleColumn), 200);
    // Resizing the title by hand leaves the author's 260 untouched and becomes the title's stored
    // width, which the profile holds as 240 at the end even though the title was stretched again.
    heading->resizeSection(TitleListModel::TitleColumn, 240);
    EXPECT_EQ(heading->sectionSize(TitleListModel::AuthorColumn), 260);
    view->resize(1200, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(heading->sectionSize(TitleListModel::TitleColumn),
              view->viewport()->width() - others());

    // Only the size cells and the size heading align right; the title cell returns an invalid
    // QVariant, which leaves alignment to the view's default.
    const TitleListModel& model = view->titleModel();
    EXPECT_EQ(model.data(model.index(0, TitleListModel::SizeColumn), Qt::TextAlignmentRole),
              QVariant(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(model.headerData(TitleListModel::SizeColumn, Qt::Horizontal, Qt::TextAlignmentRole),
              QVariant(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(
        model.data(model.index(0, TitleListModel::TitleColumn), Qt::TextAlignmentRole).isValid());

    documentUi.setListView(nullptr);
    view.reset();
    std::uint32_t width = 0;
    ASSERT_TRUE(profile.ReadNumber("Listview Settings", "col0", width));
    EXPECT_EQ(width, 240u);
    ASSERT_TRUE(profile.ReadNumber("Listview Settings", "col1", width));
    EXPECT_EQ(width, 260u);
}

// The stored values are written before the view is made. 7 is past the six columns, so the title
// column is used; direction 0 is ascending; a lone pos0 of 3 is not a full column order, so the
// header keeps its default order with the title first. Ascending by title puts the blank card
// (index 3) first and adam bede (index 2) second.
TEST_F(TitleListTest, StoredSortColumnOutOfRangeIsTheTitleColumn) {
    profile.WriteNumber(7, "Listview Settings", "Sort Column");
    profile.WriteNumber(0, "Listview Settings", "Sort Direction");
    profile.WriteNumber(3, "Listview Settings", "pos0");  // an order that is not a permutation
    CLibListView next(document, profile, nullptr);
    next.rebuildRows();
    EXPECT_EQ(next.titleModel().sortColumn(), TitleListModel::TitleColumn);
    EXPECT_EQ(next.header()->logicalIndex(0), TitleListModel::TitleColumn);
    EXPECT_EQ(next.titleModel().cardIndexOfRow(1), 2);  // "adam bede" after the empty title
}

// The three indexes cover two rows, row 0 twice, so one URL per row gives two, and the first is
// the local path of the edition stored for row 0's card.
TEST_F(TitleListTest, DraggedTitlesCarryTheirEditionFiles) {
    const TitleListModel& model = view->titleModel();
    const std::unique_ptr<QMimeData> mime(
        model.mimeData({model.index(0, 0), model.index(0, 1), model.index(1, 0)}));
    ASSERT_EQ(mime->urls().size(), 2);
    EXPECT_EQ(mime->urls().front().toLocalFile(),
              toQString(document.CardAt(model.cardIndexOfRow(0)).storedPath));
}
