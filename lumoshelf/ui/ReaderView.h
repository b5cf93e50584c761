#pragma once

#include <QWidget>
#include <vector>

#include "transfers/ReaderShelf.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeView;
class ReaderShelfModel;

// The Reader view, a tab beside the library's title list: every title of the reader's list,
// whether or not the library holds it, with the reader's free and used flash, when the list was
// read, and the commands that bring titles home or send the kept categories. While the reader is
// away it shows the last list it had, marked as such.
class ReaderView : public QWidget {
    Q_OBJECT
public:
    explicit ReaderView(QWidget* parent = nullptr);

    // A list as it was read (or kept current since); current while it is the list of the reader
    // on this connection.
    void showShelf(const lumo::ReaderShelf& shelf, bool current = true);
    const lumo::ReaderShelf& shelf() const;
    // The reader came or went; the commands that need it follow, and a list read before is
    // marked as the last one.
    void setConnected(bool connected);
    // The commands are off while a job of the window runs or the reader is busy.
    void setBusy(bool busy);
    // A line about what the kept categories sent.
    void setKeptText(const QString& text);

    // The reader's list indexes of the selected titles, in the view's order.
    std::vector<int> selectedListIndexes() const;

    ReaderShelfModel& shelfModel() const { return *model_; }
    QTreeView& table() const { return *table_; }

signals:
    void readRequested();
    void copyRequested(const std::vector<int>& listIndexes);
    void copyMissingRequested();
    void keepRequested();

private:
    void updateState();

    ReaderShelfModel* model_;
    QLabel* statusLine_;
    QProgressBar* flashBar_;
    QLineEdit* search_;
    QPushButton* readButton_;
    QPushButton* copyButton_;
    QPushButton* copyMissingButton_;
    QPushButton* keepButton_;
    QTreeView* table_;
    QLabel* keptLine_;
    bool connected_ = false;
    bool busy_ = false;
    bool haveList_ = false;
    bool current_ = false;
};

// What the status line says of a list: whose it is, when it was read, and whether it is the
// reader's list now or the last one seen.
QString readerListText(const lumo::ReaderShelf& shelf, bool current);
// The flash bar's text: what the titles take and what is free, or that the reader did not say.
QString flashText(const lumo::ReaderShelf& shelf);
