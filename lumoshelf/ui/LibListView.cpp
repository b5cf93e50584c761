/*
 * Shows the library's titles as rows of a TitleListModel, keeps the column layout and sort choice
 * in the settings store, and takes files dropped on it from elsewhere. The layout is read in the
 * constructor and written in the destructor, with keys per column. The title column is stretched
 * over the width the other columns leave. titleWidth_ holds the width the user gave it, and that
 * width is what gets saved. Sorting chosen by heading or by menu goes to the model, and the
 * heading's indicator is then set from the model.
 */
#include "ui/LibListView.h"

#include <QActionGroup>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <string>

#include "library/SettingsStore.h"
#include "ui/IconRowDelegate.h"
#include "ui/TitleListModel.h"
#include "widgets/AppMessageEvent.h"
#include "widgets/AppMessages.h"

namespace {

const std::string kSection = "Listview Settings";
// Starting widths, one per column in the model's column order; the constructor never makes a
// column narrower than its heading needs.
constexpr int kDefaultWidths[TitleListModel::ColumnCount] = {200, 100, 100, 100, 100, 100};

std::string columnKey(const char* prefix, int column) { return prefix + std::to_string(column); }

bool hasLocalFiles(const QMimeData* mime) {
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

// The stored numbers are written as unsigned decimal; a negative width reads back as a large one.
bool readInt(const CLXSettingsStore& profile, const std::string& key, int& out) {
    std::uint32_t raw = 0;
    if (!profile.ReadNumber(kSection, key, raw)) return false;
    out = static_cast<int>(raw);
    return true;
}

}  // namespace

CLibListView::CLibListView(CLXLibraryDoc& document, CLXSettingsStore& profile,
                           QObject* countReceiver, QWidget* parent)
    : QTreeView(parent),
      model_(new TitleListModel(document, this)),
      profile_(profile),
      countReceiver_(countReceiver),
      titleWidth_(kDefaultWidths[TitleListModel::TitleColumn]) {
    setModel(model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setItemDelegate(new IconRowDelegate(this));
    setAllColumnsShowFocus(true);
    setAlternatingRowColors(true);
    setAccessibleName(tr("Titles"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Drops default to copying, so a source is not asked to remove what it dragged.
    setDefaultDropAction(Qt::CopyAction);

    QHeaderView* heading = header();
    heading->setSectionsMovable(true);
    heading->setSectionsClickable(true);
    heading->setSortIndicatorShown(true);
    heading->setStretchLastSection(false);
    for (int column = 0; column < TitleListModel::ColumnCount; ++column)
        heading->resizeSection(column,
                               std::max(kDefaultWidths[column], heading->sectionSizeHint(column)));
    // A click lets the model change its sort, and the indicator is then set from the model's
    // state.
    connect(heading, &QHeaderView::sectionClicked, this, [this](int column) {
        model_->clickHeading(column);
        showSortIndicator();
    });
    connect(heading, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // fitting_ is set while fitTitleColumn resizes. That resize is therefore not taken as the
        // user's width and does not start another fit.
        if (fitting_) return;
        if (column == TitleListModel::TitleColumn) titleWidth_ = width;
        fitTitleColumn();
    });
    readLayoutSettings();
}

void CLibListView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    fitTitleColumn();
}

void CLibListView::fitTitleColumn() {
    QHeaderView* heading = header();
    int others = 0;
    for (int column = 0; column < TitleListModel::ColumnCount; ++column)
        if (column != TitleListModel::TitleColumn) others += heading->sectionSize(column);
    // The title column takes what the viewport leaves over, but no less than titleWidth_. With a
    // 900-pixel viewport and 500 for the others it gets 400; with 600 it keeps a titleWidth_ of
    // 200 and the view scrolls.
    const int width = std::max(titleWidth_, viewport()->width() - others);
    if (heading->sectionSize(TitleListModel::TitleColumn) == width) return;
    fitting_ = true;
    heading->resizeSection(TitleListModel::TitleColumn, width);
    fitting_ = false;
}

CLibListView::~CLibListView() { writeLayoutSettings(); }

void CLibListView::readLayoutSettings() {
    QHeaderView* heading = header();
    std::vector<int> order;
    for (int column = 0; column < TitleListModel::ColumnCount; ++column) {
        int width = 0;
        // A stored width that reads back negative is not applied, so the starting width stays.
        if (readInt(profile_, columnKey("col", column), width) && width >= 0)
            heading->resizeSection(column, width);
        int logical = 0;
        // posN holds the logical column shown at visual place N, as writeLayoutSettings stores it.
        if (readInt(profile_, columnKey("pos", column), logical)) order.push_back(logical);
    }
    // The order is used only when it names every column once.
    std::vector<int> check = order;
    std::sort(check.begin(), check.end());
    // After sorting, a full set of places reads 0, 1, 2 and so on. A missing key, a repeat or an
    // out-of-range number fails the check, and the current order stays.
    bool permutation = check.size() == size_t(TitleListModel::ColumnCount);
    for (size_t i = 0; permutation && i < check.size(); ++i) permutation = check[i] == int(i);
    if (permutation) {
        // Going left to right, the wanted column is moved from wherever it now is to this place.
        // Places already filled lie to the left of it and are not disturbed by later moves.
        for (int visual = 0; visual < TitleListModel::ColumnCount; ++visual)
            heading->moveSection(heading->visualIndex(order[size_t(visual)]), visual);
    }
    int direction = 0, column = 0;
    readInt(profile_, "Sort Direction", direction);
    readInt(profile_, "Sort Column", column);
    // An out-of-range sort column falls back to the first one; a missing key leaves 0.
    if (column < 0 || column >= TitleListModel::ColumnCount) column = 0;
    model_->setSort(column, direction);
    showSortIndicator();
}

void CLibListView::writeLayoutSettings() {
    const QHeaderView* heading = header();
    for (int column = 0; column < TitleListModel::ColumnCount; ++column) {
        // The title column's saved width is the one the user set, not the stretched one.
        const int width =
            column == TitleListModel::TitleColumn ? titleWidth_ : heading->sectionSize(column);
        profile_.WriteNumber(std::uint32_t(width), kSection, columnKey("col", column));
        profile_.WriteNumber(std::uint32_t(heading->logicalIndex(column)), kSection,
                             columnKey("pos", column));
    }
    profile_.WriteNumber(std::uint32_t(model_->sortDirection()), kSection, "Sort Direction");
    profile_.WriteNumber(std::uint32_t(model_->sortColumn()), kSection, "Sort Column");
}

void CLibListView::addSortActions(QMenu& menu) {
    auto* columns = new QActionGroup(&menu);
    // Menu texts in the model's column order, so action N sorts by column N.
    static const char* const kSortTexts[TitleListModel::ColumnCount] = {
        QT_TR_NOOP("by &Title"), QT_TR_NOOP("by &Author"),   QT_TR_NOOP("by &Size"),
        QT_TR_NOOP("by &Owner"), QT_TR_NOOP("by On &eBook"), QT_TR_NOOP("by &Markups")};
    for (int column = 0; column < TitleListModel::ColumnCount; ++column) {
        QAction* action = menu.addAction(tr(kSortTexts[column]));
        action->setObjectName(QStringLiteral("sortColumn%1").arg(column));
        action->setCheckable(true);
        action->setActionGroup(columns);
        connect(action, &QAction::triggered, this, [this, column] {
            model_->setSort(column, model_->sortDirection());
            showSortIndicator();
        });
    }
    menu.addSeparator();
    auto* directions = new QActionGroup(&menu);
    const std::pair<const char*, int> kDirections[] = {
        {QT_TR_NOOP("Asce&nding"), TitleListModel::Ascending},
        {QT_TR_NOOP("&Descending"), TitleListModel::Descending}};
    for (const auto& [text, direction] : kDirections) {
        QAction* action = menu.addAction(tr(text));
        action->setObjectName(QStringLiteral("sortDirection%1").arg(direction));
        action->setCheckable(true);
        action->setActionGroup(directions);
        connect(action, &QAction::triggered, this, [this, direction = direction] {
            model_->setSort(model_->sortColumn(), direction);
            showSortIndicator();
        });
    }
    // The marks follow the sorting however it was last chosen, by menu or heading.
    connect(&menu, &QMenu::aboutToShow, this, [this, columns, directions] {
        // Each group holds its actions in the order they were added. The column number, and 0 or 1
        // for the direction, therefore pick the action to mark.
        columns->actions().at(model_->sortColumn())->setChecked(true);
        directions->actions()
            .at(model_->sortDirection() == TitleListModel::Descending ? 1 : 0)
            ->setChecked(true);
    });
}

void CLibListView::showSortIndicator() {
    header()->setSortIndicator(model_->sortColumn(), model_->sortDirection() == 0
                                                         ? Qt::AscendingOrder
                                                         : Qt::DescendingOrder);
}

int CLibListView::rebuildRows() {
    const int result = model_->rebuild();
    // After each rebuild the row count is posted to countReceiver_, when one was given.
    if (countReceiver_) postAppMessage(countReceiver_, WM_APP_TITLE_COUNT, model_->rowCount());
    return result;
}

std::vector<int> CLibListView::selectedCards() const {
    QModelIndexList rows = selectionModel()->selectedRows();
    // Rows are sorted so the card numbers follow the list from top to bottom, whatever order they
    // were selected in.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<int> cards;
    for (const QModelIndex& row : rows) cards.push_back(model_->cardIndexOfRow(row.row()));
    return cards;
}

void CLibListView::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags from elsewhere that carry at least one local file are taken. The view's own row
    // drags are refused, so titles cannot be dropped back on the list.
    if (event->source() != this && hasLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CLibListView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() != this && hasLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CLibListView::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    // Checked again on drop: non-local URLs are left out, and nothing is emitted when none remain
    // or the drag came from this view.
    if (paths.isEmpty() || event->source() == this) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit filesDropped(paths);
}
