#include "ui/TitleListModel.h"
#include <QLocale>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <thread>

#include "library/LXCard.h"
#include "library/LXLibraryDoc.h"
#include "library/StringIds.h"
#include "ui/TitleListIcons.h"
#include "widgets/TextConversion.h"
#include "widgets/UiStrings.h"

namespace {

const std::string& titleOf(const CLXCard& card) { return card.title; }
const std::string& authorOf(const CLXCard& card) { return card.author; }
const std::string& ownerOf(const CLXCard& card) { return card.username; }

std::uint32_t sortNumber(const CLXCard& card, int column) {
    switch (column) {
        case TitleListModel::SizeColumn:
            return card.fileSize;
        case TitleListModel::OnReaderColumn:
            return card.onReader;
        default:
            return std::uint32_t(std::min<size_t>(card.markups.size(), UINT32_MAX));
    }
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
            return QLocale().toString(titleSizeInK(card.fileSize));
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
    : QAbstractTableModel(parent),
      document_(document),
      titleRanks_(titleOf),
      authorRanks_(authorOf),
      ownerRanks_(ownerOf) {}

int TitleListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int TitleListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TitleListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                            : QVariant();
    if (role != Qt::DisplayRole && role != Qt::DecorationRole && role != Qt::ToolTipRole &&
        role != Qt::AccessibleTextRole)
        return {};
    const CLXCard& card = document_.CardAt(cardIndexOfRow(index.row()));
    if (role == Qt::AccessibleTextRole) return imageCellWords(card, index.column());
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

// What a screen reader says for the image columns' cells, which show only an icon or nothing.
QVariant TitleListModel::imageCellWords(const CLXCard& card, int column) const {
    if (column == OnReaderColumn)
        return card.onReader ? tr("On the eBook") : tr("Not on the eBook");
    if (column == MarkupsColumn) return card.markups.empty() ? tr("No markups") : tr("Has markups");
    return {};
}

QVariant TitleListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section == SizeColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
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
    prepareInParallel();
    const std::vector<int>& matching = document_.MatchingCards();
    if (!matching.empty() && matching == matched_) {
        // The same titles: the view keeps its selection and current row, and only the order and
        // the cells may have changed (the layout change has the view read again every cell it
        // shows); sorted by texts that stayed, not even the order.
        const bool sameOrder = ranksOf(sortColumn_) && sortedVersion_ == document_.CardsVersion();
        relayout([this, sameOrder] {
            if (sameOrder) return;
            rows_ = matched_;
            sortRows();
        });
        return 0;
    }
    beginResetModel();
    matched_ = matching;
    rows_ = matched_;
    sortRows();
    endResetModel();
    return 0;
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
    for (size_t i = 0; i < cardsBefore.size(); ++i) {
        const auto card = size_t(cardsBefore[i]);
        after << this->index(card < rowOf.size() ? rowOf[card] : -1, before[int(i)].column());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Each row's key is a number that sorts as its card does, with the card index below it, so that
// rows of equal keys keep the library order whichever the direction.
void TitleListModel::sortRows() {
    // Rows of cards that went since the last rebuild go now; the rebuild that follows does the
    // rest.
    const int count = document_.GetCardCount();
    std::erase_if(rows_, [count](int card) { return card >= count; });
    const bool descending = sortDirection_ == Descending;
    CollationRanks* collated = ranksOf(sortColumn_);
    const std::vector<std::uint32_t>* ranks = collated ? &collated->of(document_) : nullptr;
    sortedVersion_ = document_.CardsVersion();
    // Many rows are picked out of the cards in collation order, rather than sorted.
    if (ranks && rows_.size() * 16 >= ranks->size()) {
        pickInOrder(*ranks, collated->order(document_), descending);
        return;
    }
    std::vector<std::uint64_t> keys;
    keys.reserve(rows_.size());
    for (const int card : rows_) {
        std::uint32_t key =
            ranks ? (*ranks)[size_t(card)] : sortNumber(document_.CardAt(card), sortColumn_);
        if (descending) key = UINT32_MAX - key;
        keys.push_back(std::uint64_t(key) << 32 | std::uint32_t(card));
    }
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < keys.size(); ++i) rows_[i] = int(keys[i] & UINT32_MAX);
}

// Descending, the groups of cards that collate alike come last to first, each in library order.
void TitleListModel::pickInOrder(const std::vector<std::uint32_t>& ranks,
                                 const std::vector<int>& order, bool descending) {
    std::vector<char> shown(ranks.size(), 0);
    for (const int card : rows_) shown[size_t(card)] = 1;
    rows_.clear();
    const auto pick = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (shown[size_t(order[i])]) rows_.push_back(order[i]);
    };
    if (!descending) {
        pick(0, order.size());
        return;
    }
    for (size_t end = order.size(); end > 0;) {
        size_t begin = end - 1;
        const std::uint32_t rank = ranks[size_t(order[begin])];
        while (begin > 0 && ranks[size_t(order[begin - 1])] == rank) --begin;
        pick(begin, end);
        end = begin;
    }
}

CollationRanks* TitleListModel::ranksOf(int column) {
    switch (column) {
        case TitleColumn:
            return &titleRanks_;
        case AuthorColumn:
            return &authorRanks_;
        case OwnerColumn:
            return &ownerRanks_;
        default:
            return nullptr;
    }
}

// A library just read, or changed: the search index and the sort column's collation are made at
// once, one on each processor; both only read the cards.
void TitleListModel::prepareInParallel() {
    CollationRanks* ranks = ranksOf(sortColumn_);
    if (!ranks || ranks->current(document_) || document_.SearchPrepared()) return;
    std::jthread helper([this] {
        // Without memory to spare the search is made when first needed, and says so there.
        try {
            document_.PrepareSearch();
        } catch (const std::exception&) {
        }
    });
    ranks->of(document_);
}

int TitleListModel::rowOfCard(int cardIndex) const {
    const auto found = std::find(rows_.begin(), rows_.end(), cardIndex);
    return found == rows_.end() ? -1 : int(found - rows_.begin());
}

void TitleListModel::cardChanged(int cardIndex) {
    const int row = rowOfCard(cardIndex);
    if (row >= 0) emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}
