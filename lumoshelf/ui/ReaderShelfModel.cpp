/*
 * Shows a reader's shelf as a flat six-column Qt table that can be filtered by search words and
 * sorted by a clicked heading. setShelf copies the shelf, folds each title's searchable fields
 * into one lower-case string and ranks titles, authors and owners by collation. rebuildRows then
 * filters and sorts. rows_ maps each shown row to an index in shelf_.titles, and data, titleOfRow
 * and listIndexOfRow all go through it. setSearch and setShelf reset the model, while clickHeading
 * only changes the layout, so the selection survives a sort.
 */
#include "ui/ReaderShelfModel.h"

#include <QStringList>
#include <algorithm>
#include <numeric>

#include "library/FileUtil.h"
#include "library/StringIds.h"
#include "transfers/SendFit.h"
#include "ui/CollationRanks.h"
#include "ui/TitleListIcons.h"
#include "ui/TitleListModel.h"
#include "widgets/TextConversion.h"
#include "widgets/UiStrings.h"

namespace {

// Turns one string field of every title into a collation rank by passing pointers into titles to
// collationRanks. The sort can then compare integers instead of strings.
std::vector<std::uint32_t> ranksOf(const std::vector<lumo::ReaderTitle>& titles,
                                   const std::string lumo::ReaderTitle::*field) {
    std::vector<const std::string*> texts;
    texts.reserve(titles.size());
    for (const lumo::ReaderTitle& title : titles) texts.push_back(&(title.*field));
    return collationRanks(texts);
}

// Adds the three markup fields as ints. A nonzero result puts the markups icon in the cell, and
// the same number is the sort key of the markups column.
int markupCount(const lumo::ReaderTitle& title) {
    return int(title.annotations) + int(title.highlights) + int(title.notes);
}

}  // namespace

// Lists only the kinds the title holds, always in the order annotations, highlights, notes. For
// example, highlights and notes give "highlights, notes", and a title with none gives an empty
// string.
QString readerMarkupsText(const lumo::ReaderTitle& title) {
    QStringList kinds;
    if (title.annotations) kinds << ReaderShelfModel::tr("annotations");
    if (title.highlights) kinds << ReaderShelfModel::tr("highlights");
    if (title.notes) kinds << ReaderShelfModel::tr("notes");
    return kinds.join(QStringLiteral(", "));
}

ReaderShelfModel::ReaderShelfModel(QObject* parent) : QAbstractTableModel(parent) {}

int ReaderShelfModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ReaderShelfModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ReaderShelfModel::data(const QModelIndex& index, int role) const {
    // titleOfRow indexes rows_ unchecked, so rows past the filtered count are refused here first.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const lumo::ReaderTitle& title = titleOfRow(index.row());
    switch (role) {
        case Qt::TextAlignmentRole:
            return index.column() == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                : QVariant();
        case Qt::DecorationRole:
            if (index.column() == MarkupsColumn && markupCount(title) > 0) return markupsIcon();
            return {};
        case Qt::ToolTipRole:
            // A title's problem replaces the file-name tooltip and shows on every column, not just
            // the title column.
            if (!title.problem.empty()) return plainToolTip(toQString(title.problem));
            return index.column() == TitleColumn ? QVariant(plainToolTip(toQString(title.fileName)))
                                                 : QVariant();
        case Qt::DisplayRole:
            break;
        default:
            return {};
    }
    switch (index.column()) {
        case TitleColumn:
            return title.title.empty() ? uiString(ids::kTitleNotFound) : toQString(title.title);
        case AuthorColumn:
            return title.author.empty() ? uiString(ids::kAuthorNotFound) : toQString(title.author);
        case SizeColumn:
            // titleSizeInK takes 32 bits, so larger sizes are clamped. A 5,000,000,000-byte title
            // is shown as 4,294,967,295 bytes, and a title without a size shows "unknown".
            return title.size ? QVariant(titleSizeInK(std::uint32_t(
                                    std::min<std::uint64_t>(*title.size, UINT32_MAX))))
                              : QVariant(tr("unknown"));
        case OwnerColumn:
            // The owner string "[none]" is shown as the localized no-owner text.
            return title.owner == "[none]" ? uiString(ids::kNoOwner) : toQString(title.owner);
        case MarkupsColumn:
            return readerMarkupsText(title);
        case InLibraryColumn:
            return title.inLibrary ? tr("Yes") : tr("No");
        default:
            return {};
    }
}

QVariant ReaderShelfModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The size heading is right-aligned like its cells, for horizontal headers only.
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section == SizeColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case TitleColumn:
            return uiString(ids::kTitle);
        case AuthorColumn:
            return uiString(ids::kAuthor);
        case SizeColumn:
            return uiString(ids::kTitleSize);
        case OwnerColumn:
            return uiString(ids::kOwner);
        case MarkupsColumn:
            return uiString(ids::kMarkups);
        case InLibraryColumn:
            return tr("In Library");
        default:
            return {};
    }
}

void ReaderShelfModel::setShelf(lumo::ReaderShelf shelf) {
    // searchText_ and the ranks must be built before rebuildRows, which reads both by title index.
    // The search words and the sort column carry over to the new shelf.
    beginResetModel();
    shelf_ = std::move(shelf);
    searchText_.clear();
    searchText_.reserve(shelf_.titles.size());
    for (const lumo::ReaderTitle& title : shelf_.titles)
        searchText_.push_back(lumo::ToLower(title.title + '\n' + title.author + '\n' + title.owner +
                                            '\n' + title.publisher + '\n' + title.fileName));
    rank();
    rebuildRows();
    endResetModel();
}

void ReaderShelfModel::setSearch(const QString& words) {
    std::vector<std::string> split;
    // The text is split on spaces and empty parts are dropped, so "  tolstoy  war " gives
    // {"tolstoy", "war"}. Text of only spaces gives no words, which shows every title.
    for (const QString& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        split.push_back(lumo::ToLower(toBytes(word)));
    // A change that yields the same words, such as an added space, leaves the model and its
    // selection alone.
    if (split == words_) return;
    beginResetModel();
    words_ = std::move(split);
    rebuildRows();
    endResetModel();
}

void ReaderShelfModel::clickHeading(int column) {
    if (column < 0 || column >= ColumnCount) return;
    // Clicking the current column again flips the direction, and a new column always starts
    // ascending.
    descending_ = column == sortColumn_ ? !descending_ : false;
    sortColumn_ = column;
    // The selection follows its titles to their new rows.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The title index behind each persistent index (such as the selection) is saved first. The
    // search words and shelf are unchanged, so the same titles come back and every saved title
    // finds its new row in rowOfTitle.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> titles;
    for (const QModelIndex& index : before) titles.push_back(rows_[size_t(index.row())]);
    rebuildRows();
    std::vector<int> rowOfTitle(shelf_.titles.size(), -1);
    for (size_t row = 0; row < rows_.size(); ++row) rowOfTitle[rows_[row]] = int(row);
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i)
        after << index(rowOfTitle[titles[size_t(i)]], before[i].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Returns the title's listIndex in the reader's own list, not the row's position in the view.
int ReaderShelfModel::listIndexOfRow(int row) const { return titleOfRow(row).listIndex; }

void ReaderShelfModel::rank() {
    titleRanks_ = ranksOf(shelf_.titles, &lumo::ReaderTitle::title);
    authorRanks_ = ranksOf(shelf_.titles, &lumo::ReaderTitle::author);
    ownerRanks_ = ranksOf(shelf_.titles, &lumo::ReaderTitle::owner);
}

// Keeps each title whose search text contains every word as a substring. With no words, all_of is
// true, so every title stays.
void ReaderShelfModel::rebuildRows() {
    rows_.clear();
    for (std::uint32_t i = 0; i < shelf_.titles.size(); ++i) {
        const std::string& text = searchText_[i];
        if (std::all_of(words_.begin(), words_.end(), [&](const std::string& word) {
                return text.find(word) != std::string::npos;
            }))
            rows_.push_back(i);
    }
    // Missing sizes count as 0 and sort first when ascending. Every other column, InLibraryColumn
    // included, sorts library titles (1) after others (0).
    const auto key = [this](std::uint32_t i) -> std::uint64_t {
        const lumo::ReaderTitle& title = shelf_.titles[i];
        switch (sortColumn_) {
            case TitleColumn:
                return titleRanks_[i];
            case AuthorColumn:
                return authorRanks_[i];
            case SizeColumn:
                return title.size.value_or(0);
            case OwnerColumn:
                return ownerRanks_[i];
            case MarkupsColumn:
                return std::uint64_t(markupCount(title));
            default:
                return title.inLibrary ? 1 : 0;
        }
    };
    std::stable_sort(rows_.begin(), rows_.end(), [&](std::uint32_t a, std::uint32_t b) {
        // Descending swaps the arguments instead of reversing the result, so with the stable sort
        // equal keys keep shelf order in both directions. For example, sizes 10, unknown, 10
        // ascending give unknown, then the first 10, then the second 10.
        return descending_ ? key(b) < key(a) : key(a) < key(b);
    });
}
