#include "ui/TitleListModel.h"

#include <QCollator>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

#include "library/LXCard.h"
#include "library/LXLibraryDoc.h"
#include "library/StringIds.h"
#include "ui/TitleListIcons.h"
#include "widgets/TextConversion.h"
#include "widgets/UiStrings.h"

namespace {

const std::string& sortText(const CLXCard& card, int column) {
    switch (column) {
        case TitleListModel::TitleColumn:
            return card.title;
        case TitleListModel::AuthorColumn:
            return card.author;
        default:
            return card.username;
    }
}

long long sortNumber(const CLXCard& card, int column) {
    switch (column) {
        case TitleListModel::SizeColumn:
            return card.fileSize;
        case TitleListModel::OnReaderColumn:
            return card.onReader;
        default:
            return static_cast<long long>(card.markups.size());
    }
}

bool isTextColumn(int column) {
    return column == TitleListModel::TitleColumn || column == TitleListModel::AuthorColumn ||
           column == TitleListModel::OwnerColumn;
}

}  // namespace

int TitleListModel::sortDirection_ = TitleListModel::Ascending;

std::uint32_t titleSizeInK(std::uint32_t fileSize) { return fileSize < 2048 ? 1 : fileSize / 1024; }

QString titleCellText(const CLXCard& card, int column) {
    switch (column) {
        case TitleListModel::TitleColumn:
            return card.title.empty() ? uiString(ids::kTitleNotFound) : toQString(card.title);
        case TitleListModel::AuthorColumn:
            return card.author.empty() ? uiString(ids::kAuthorNotFound) : toQString(card.author);
        case TitleListModel::SizeColumn:
            return QString::number(titleSizeInK(card.fileSize));
        case TitleListModel::OwnerColumn: {
            const QString owner = toQString(card.username);
            return owner.compare(QLatin1String("[none]"), Qt::CaseInsensitive) == 0
                       ? uiString(ids::kNoOwner)
                       : owner;
        }
        default:
            return {};
    }
}

TitleListModel::TitleListModel(CLXLibraryDoc& document, QObject* parent)
    : QAbstractTableModel(parent), document_(document) {}

int TitleListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int TitleListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TitleListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role != Qt::DisplayRole && role != Qt::DecorationRole && role != Qt::ToolTipRole) return {};
    const CLXCard& card = document_.CardAt(cardIndexOfRow(index.row()));
    if (role == Qt::DecorationRole) {
        if (index.column() == OnReaderColumn && card.onReader) return onReaderIcon();
        if (index.column() == MarkupsColumn && !card.markups.empty()) return markupsIcon();
        return {};
    }
    if (role == Qt::ToolTipRole)
        return index.column() == TitleColumn ? QVariant(plainToolTip(toQString(card.storedPath)))
                                             : QVariant();
    return titleCellText(card, index.column());
}

QVariant TitleListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const unsigned headings[ColumnCount] = {ids::kTitle, ids::kAuthor,   ids::kTitleSize,
                                                   ids::kOwner, ids::kOnReader, ids::kMarkups};
    return section >= 0 && section < ColumnCount ? uiString(headings[section]) : QVariant();
}

Qt::ItemFlags TitleListModel::flags(const QModelIndex& index) const {
    return QAbstractTableModel::flags(index) |
           (index.isValid() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
}

QStringList TitleListModel::mimeTypes() const {
    return {QStringLiteral("text/uri-list"), QString::fromLatin1(kCardIndexesMimeType)};
}

// Titles dragged out of the list carry their edition files, for a file manager or another
// program that takes editions, and their card indexes, for the category tree.
QMimeData* TitleListModel::mimeData(const QModelIndexList& indexes) const {
    QList<QUrl> files;
    std::vector<int> seen;
    for (const QModelIndex& index : indexes) {
        const int card = cardIndexOfRow(index.row());
        if (std::find(seen.begin(), seen.end(), card) != seen.end()) continue;
        seen.push_back(card);
        const CLXCard& copy = document_.CardAt(card);
        if (copy.presence == 1) files << QUrl::fromLocalFile(toQString(copy.storedPath));
    }
    QStringList numbers;
    for (const int card : seen) numbers << QString::number(card);
    auto* mime = new QMimeData;
    mime->setUrls(files);
    mime->setData(QString::fromLatin1(kCardIndexesMimeType), numbers.join(',').toLatin1());
    return mime;
}

int TitleListModel::rebuild() {
    std::vector<int> rows;
    int result = 0;
    CLXCard card;
    int cardIndex = 0;
    for (int start = 0;; start = cardIndex + 1) {
        result = document_.FindNextMatch(start, card, cardIndex);
        if (result != 0) break;
        rows.push_back(cardIndex);
    }
    if (result == kNoMoreMatches) result = 0;
    std::vector<int> sortedOld = rows_, sortedNew = rows;
    std::sort(sortedOld.begin(), sortedOld.end());
    std::sort(sortedNew.begin(), sortedNew.end());
    if (!rows.empty() && sortedOld == sortedNew) {
        // The same titles: the view keeps its selection and current row, and only the order and
        // the cells may have changed.
        relayout([&] {
            rows_ = std::move(rows);
            sortRows();
        });
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
        return result;
    }
    beginResetModel();
    rows_ = std::move(rows);
    sortRows();
    endResetModel();
    return result;
}

void TitleListModel::clickHeading(int column) {
    if (column == sortColumn_)
        setSort(column, sortDirection_ == Ascending ? Descending : Ascending);
    else
        setSort(column, Ascending);
}

void TitleListModel::setSort(int column, int direction) {
    sortColumn_ = column >= 0 && column < ColumnCount ? column : TitleColumn;
    sortDirection_ = direction == Descending ? Descending : Ascending;
    relayout([this] { sortRows(); });
}

// The rows hold the same cards before and after reorder; every index the view keeps follows its
// card.
void TitleListModel::relayout(const std::function<void()>& reorder) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> cardsBefore;
    for (const QModelIndex& index : before) cardsBefore.push_back(cardIndexOfRow(index.row()));
    reorder();
    std::vector<int> rowOf(size_t(document_.GetCardCount()), -1);
    for (size_t row = 0; row < rows_.size(); ++row) rowOf[size_t(rows_[row])] = int(row);
    QModelIndexList after;
    for (size_t i = 0; i < cardsBefore.size(); ++i)
        after << this->index(rowOf[size_t(cardsBefore[i])], before[int(i)].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Each row's key is read from its card once; comparing then costs no card copies.
void TitleListModel::sortRows() {
    const int sign = sortDirection_ == Descending ? -1 : 1;
    std::vector<size_t> order(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (isTextColumn(sortColumn_)) {
        // Case is folded before collating: not every collation back end ignores it when asked.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(rows_.size());
        for (const int card : rows_)
            keys.push_back(collator.sortKey(
                toQString(sortText(document_.CardAt(card), sortColumn_)).toCaseFolded()));
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return sign * keys[a].compare(keys[b]) < 0; });
    } else {
        std::vector<long long> keys;
        keys.reserve(rows_.size());
        for (const int card : rows_)
            keys.push_back(sortNumber(document_.CardAt(card), sortColumn_));
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return sign * (keys[a] - keys[b]) < 0; });
    }
    std::vector<int> sorted;
    sorted.reserve(rows_.size());
    for (const size_t i : order) sorted.push_back(rows_[i]);
    rows_ = std::move(sorted);
}

int TitleListModel::rowOfCard(int cardIndex) const {
    const auto found = std::find(rows_.begin(), rows_.end(), cardIndex);
    return found == rows_.end() ? -1 : int(found - rows_.begin());
}

void TitleListModel::cardChanged(int cardIndex) {
    const int row = rowOfCard(cardIndex);
    if (row >= 0) emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}
