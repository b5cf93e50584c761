#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <vector>

#include "transfers/ReaderShelf.h"

// The rows of the Reader view: one per title of the reader's list that passes the view's search,
// sorted by a click on a heading as the title list is. The model keeps its own copy of the shelf.
class ReaderShelfModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        TitleColumn,
        AuthorColumn,
        SizeColumn,
        OwnerColumn,
        MarkupsColumn,
        InLibraryColumn,
        ColumnCount
    };

    explicit ReaderShelfModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Takes a new shelf: every row is built, ranked and sorted again.
    void setShelf(lumo::ReaderShelf shelf);
    const lumo::ReaderShelf& shelf() const { return shelf_; }
    // Words that every shown title must contain (in its title, author, owner, publisher or file
    // name, letter case ignored); empty shows every title.
    void setSearch(const QString& words);

    void clickHeading(int column);
    int sortColumn() const { return sortColumn_; }
    bool descending() const { return descending_; }

    // The reader's list index of a row's title.
    int listIndexOfRow(int row) const;

private:
    const lumo::ReaderTitle& titleOfRow(int row) const { return shelf_.titles[rows_[size_t(row)]]; }
    void rebuildRows();
    void rank();

    lumo::ReaderShelf shelf_;
    std::vector<std::string> searchText_;  // per title, folded to lower case
    std::vector<std::string> words_;
    std::vector<std::uint32_t> titleRanks_, authorRanks_, ownerRanks_;
    std::vector<std::uint32_t> rows_;  // indexes into shelf_.titles
    int sortColumn_ = TitleColumn;
    bool descending_ = false;
};

// The markups cell: "annotations, highlights, notes" for the kinds the reader holds.
QString readerMarkupsText(const lumo::ReaderTitle& title);
