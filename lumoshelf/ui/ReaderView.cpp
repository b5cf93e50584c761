/*
 * Builds the Reader tab: a status line, a flash bar, a search field, four buttons, a title table
 * over a ReaderShelfModel and a kept-categories line. The buttons only emit signals; copy sends
 * the selected titles' list indexes. State arrives through showShelf, setConnected, setBusy and
 * setKeptText. updateState recomputes the texts and which buttons are enabled after each of these,
 * and on selection changes and model resets.
 */
#include "ui/ReaderView.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "transfers/SendFit.h"
#include "ui/IconRowDelegate.h"
#include "ui/ReaderShelfModel.h"
#include "widgets/CatalogueTranslator.h"
#include "widgets/TextConversion.h"

namespace {

QString sizeText(std::uint64_t bytes) { return toQString(lumo::SizeText(bytes)); }

QPushButton* makeButton(const QString& name, const QString& text, const QString& tip,
                        QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    return button;
}

}  // namespace

QString readerListText(const lumo::ReaderShelf& shelf, bool current) {
    // readAt is cut to whole seconds and shown in the locale's short format. current chooses
    // between the two wordings, and the damaged-line sentence is appended after a space.
    const QDateTime readAt = QDateTime::fromSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::seconds>(shelf.readAt.time_since_epoch()).count());
    const QString when = QLocale().toString(readAt, QLocale::ShortFormat);
    const QString reader = toQString(shelf.readerId);
    const int count = int(shelf.titles.size());
    const QString damaged =
        shelf.damagedLines > 0
            ? QLatin1Char(' ') + countText("%n title line of the list could not be read.",
                                           "%n title lines of the list could not be read.",
                                           shelf.damagedLines)
            : QString();
    return (current ? countText("%n title on the reader %1, as its list was read at %2.",
                                "%n titles on the reader %1, as its list was read at %2.", count)
                          .arg(reader, when)
                    : countText("This is the last list read from the reader %1, at %2: %n title. "
                                "The reader may hold others now.",
                                "This is the last list read from the reader %1, at %2: %n "
                                "titles. The reader may hold others now.",
                                count)
                          .arg(reader, when)) +
           damaged;
}

QString flashText(const lumo::ReaderShelf& shelf) {
    const QString used = sizeText(shelf.TitleBytes());
    // Without a free figure, the shelf's flash problem is shown when there is one, else a general
    // sentence.
    return shelf.flashFree
               ? ReaderView::tr("Titles take %1; %2 of flash is free.")
                     .arg(used, sizeText(*shelf.flashFree))
               : ReaderView::tr("Titles take %1. %2")
                     .arg(used, shelf.flashProblem.empty()
                                    ? ReaderView::tr("The reader did not say how much flash is "
                                                     "free.")
                                    : toQString(shelf.flashProblem));
}

ReaderView::ReaderView(QWidget* parent)
    : QWidget(parent),
      model_(new ReaderShelfModel(this)),
      statusLine_(new QLabel(this)),
      flashBar_(new QProgressBar(this)),
      search_(new QLineEdit(this)),
      readButton_(makeButton("readReaderList", tr("Read Li&st"),
                             tr("Read the reader's list of titles and its free flash now"), this)),
      copyButton_(makeButton("copyToLibrary", tr("Co&py to Library"),
                             tr("Copy the selected titles from the reader into the library"),
                             this)),
      copyMissingButton_(
          makeButton("copyMissing", tr("Copy All &Missing"),
                     tr("Copy every title of the reader that the library does not hold"), this)),
      keepButton_(makeButton(
          "sendKept", tr("Send Kept Cate&gories"),
          tr("Send the titles of the categories kept on the reader that it lacks"), this)),
      table_(new QTreeView(this)),
      keptLine_(new QLabel(this)) {
    setObjectName("readerView");
    statusLine_->setObjectName("readerListStatus");
    statusLine_->setTextFormat(Qt::PlainText);
    statusLine_->setWordWrap(true);
    keptLine_->setObjectName("keptCategoriesLine");
    keptLine_->setTextFormat(Qt::PlainText);
    keptLine_->setWordWrap(true);
    flashBar_->setObjectName("readerFlash");
    // The bar works in thousandths so 64-bit byte counts fit its int range.
    flashBar_->setRange(0, 1000);
    flashBar_->setTextVisible(true);
    search_->setObjectName("readerSearch");
    search_->setPlaceholderText(tr("Search the reader's titles"));
    search_->setClearButtonEnabled(true);
    search_->setAccessibleName(tr("Search the reader's titles"));

    table_->setObjectName("readerTitles");
    table_->setModel(model_);
    table_->setRootIsDecorated(false);
    table_->setUniformRowHeights(true);
    table_->setItemDelegate(new IconRowDelegate(table_));
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->header()->setSectionsClickable(true);
    table_->header()->setSortIndicatorShown(true);
    // Matches the model's starting sort, title column ascending.
    table_->header()->setSortIndicator(ReaderShelfModel::TitleColumn, Qt::AscendingOrder);
    table_->setColumnWidth(ReaderShelfModel::TitleColumn, 260);
    // Every column at least as wide as its heading, in whatever language that is.
    QHeaderView* heading = table_->header();
    // Widens each column to its heading's size hint but never narrows it, which keeps the
    // 260-pixel title column.
    for (int column = 0; column < model_->columnCount(); ++column)
        heading->resizeSection(
            column, std::max(heading->sectionSize(column), heading->sectionSizeHint(column)));
    table_->setAccessibleName(tr("Titles on the reader"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(search_, 1);
    for (QPushButton* button : {readButton_, copyButton_, copyMissingButton_, keepButton_})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(statusLine_);
    layout->addWidget(flashBar_);
    layout->addLayout(buttons);
    layout->addWidget(table_, 1);
    layout->addWidget(keptLine_);

    connect(table_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        model_->clickHeading(column);
        // The indicator is set from the model's own column and direction, not from the header's
        // toggling.
        table_->header()->setSortIndicator(
            model_->sortColumn(), model_->descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    // Runs on every keystroke; setSearch ignores edits that leave the same words.
    connect(search_, &QLineEdit::textChanged, model_, &ReaderShelfModel::setSearch);
    connect(readButton_, &QPushButton::clicked, this, &ReaderView::readRequested);
    connect(copyButton_, &QPushButton::clicked, this,
            [this] { emit copyRequested(selectedListIndexes()); });
    connect(copyMissingButton_, &QPushButton::clicked, this, &ReaderView::copyMissingRequested);
    connect(keepButton_, &QPushButton::clicked, this, &ReaderView::keepRequested);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ReaderView::updateState);
    connect(model_, &QAbstractItemModel::modelReset, this, &ReaderView::updateState);
    updateState();
}

void ReaderView::showShelf(const lumo::ReaderShelf& shelf, bool current) {
    haveList_ = true;
    current_ = current;
    model_->setShelf(shelf);
    updateState();
}

const lumo::ReaderShelf& ReaderView::shelf() const { return model_->shelf(); }

void ReaderView::setConnected(bool connected) {
    connected_ = connected;
    // Disconnecting marks the list not current. Reconnecting does not make it current again until
    // showShelf says so.
    if (!connected) current_ = false;
    updateState();
}

void ReaderView::setBusy(bool busy) {
    busy_ = busy;
    updateState();
}

void ReaderView::setKeptText(const QString& text) { keptLine_->setText(text); }

std::vector<int> ReaderView::selectedListIndexes() const {
    std::vector<int> indexes;
    // Row selection is on, so each selected row yields one list index, mapped through the model's
    // filter and sort.
    for (const QModelIndex& row : table_->selectionModel()->selectedRows())
        indexes.push_back(model_->listIndexOfRow(row.row()));
    return indexes;
}

void ReaderView::updateState() {
    const lumo::ReaderShelf& shelf = model_->shelf();
    // haveList_ stays false until the first showShelf, even when connected.
    if (!haveList_) {
        statusLine_->setText(connected_ ? tr("The reader's list of titles has not been read yet.")
                                        : tr("No reader is connected, and no list of its titles "
                                             "has been read."));
        flashBar_->setValue(0);
        flashBar_->setFormat(QString());
    } else {
        statusLine_->setText(readerListText(shelf, connected_ && current_));
        const std::uint64_t used = shelf.TitleBytes();
        const std::uint64_t total = used + shelf.flashFree.value_or(0);
        // For example, 300 MB used and 700 MB free give 300 of 1000. With no flash figure the bar
        // shows titles only, as full.
        flashBar_->setValue(total == 0 ? 0 : int(used * 1000 / total));
        flashBar_->setFormat(flashText(shelf));
    }
    const bool ready = connected_ && !busy_;
    readButton_->setEnabled(ready);
    copyButton_->setEnabled(ready && haveList_ && table_->selectionModel()->hasSelection());
    // Copy All Missing needs a current list holding at least one title the library lacks. Send
    // Kept Categories needs only a ready reader, since the side reads the list first.
    copyMissingButton_->setEnabled(ready && haveList_ && !shelf.MissingFromLibrary().empty());
    keepButton_->setEnabled(ready);
}
