/*
 * Builds the search form: a keyword field, an author box and an owner box whose first item stands
 * for no restriction, and two check boxes. Any edit the user makes emits changed. fields() reads
 * the form into a SearchFields. setFields writes one back without emitting anything. setChoices
 * replaces the names in both boxes and keeps the current choice where it still exists. The Clear
 * button resets the form through setFields and then emits changed once itself.
 */
#include "ui/SearchPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// Index 0 is always "(any)", meaning no choice; chosen and refill both rely on that item staying
// first.
QComboBox* choiceBox(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
    box->addItem(QObject::tr("(any)"));
    return box;
}

// A box yields at most one name, and yields none while "(any)" is current.
QStringList chosen(const QComboBox* box) {
    return box->currentIndex() > 0 ? QStringList{box->currentText()} : QStringList{};
}

void refill(QComboBox* box, const QStringList& names) {
    // The choice is read before the items are removed, because removing them would move the
    // current index.
    const QString current = box->currentIndex() > 0 ? box->currentText() : QString();
    // Refilling would otherwise fire currentIndexChanged, and with it changed, once or more per
    // call.
    const QSignalBlocker quiet(box);
    while (box->count() > 1) box->removeItem(1);
    box->addItems(names);
    // A name that is no longer offered falls back to "(any)"; for example, with "Smith" chosen and
    // a new list lacking it, findText gives -1 and index 0 is chosen.
    const int index = current.isEmpty() ? 0 : box->findText(current, Qt::MatchExactly);
    box->setCurrentIndex(index < 0 ? 0 : index);
}

}  // namespace

SearchPanel::SearchPanel(QWidget* parent)
    : QWidget(parent),
      author_(choiceBox(this)),
      username_(choiceBox(this)),
      keywords_(new QLineEdit(this)),
      onReader_(new QCheckBox(tr("On reader only"), this)),
      withMarkups_(new QCheckBox(tr("With markups only"), this)) {
    keywords_->setPlaceholderText(tr("Words in title, author, publisher..."));
    keywords_->setClearButtonEnabled(true);
    auto* form = new QFormLayout;
    form->addRow(tr("&Keywords:"), keywords_);
    form->addRow(tr("&Author:"), author_);
    form->addRow(tr("O&wner:"), username_);
    auto* clear = new QPushButton(tr("C&lear Search"), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(form);
    layout->addWidget(onReader_);
    layout->addWidget(withMarkups_);
    layout->addWidget(clear, 0, Qt::AlignRight);
    // Tab goes down the panel as it reads, though the keywords' field is made after the boxes.
    setTabOrder(keywords_, author_);
    setTabOrder(author_, username_);

    connect(keywords_, &QLineEdit::textChanged, this, &SearchPanel::changed);
    connect(author_, &QComboBox::currentIndexChanged, this, &SearchPanel::changed);
    connect(username_, &QComboBox::currentIndexChanged, this, &SearchPanel::changed);
    connect(onReader_, &QCheckBox::toggled, this, &SearchPanel::changed);
    connect(withMarkups_, &QCheckBox::toggled, this, &SearchPanel::changed);
    // setFields emits nothing, so this emits changed exactly once for the whole reset.
    connect(clear, &QPushButton::clicked, this, [this] {
        setFields({});
        emit changed();
    });
}

SearchFields SearchPanel::fields() const {
    SearchFields fields;
    fields.authors = chosen(author_);
    fields.usernames = chosen(username_);
    // Splits on runs of whitespace and drops empty parts, so "  war   peace " gives ["war",
    // "peace"].
    fields.keywords =
        keywords_->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    fields.onReaderOnly = onReader_->isChecked();
    fields.withMarkupsOnly = withMarkups_->isChecked();
    return fields;
}

void SearchPanel::setFields(const SearchFields& fields) {
    // The panel's own signals and each child's are blocked, so none of the writes below reach
    // changed.
    const QSignalBlocker quiet(this);
    const QList<QWidget*> all{keywords_, author_, username_, onReader_, withMarkups_};
    for (QWidget* field : all) field->blockSignals(true);
    // Words are joined with single spaces, so fields() gives back the same list as long as no word
    // contains whitespace.
    keywords_->setText(fields.keywords.join(' '));
    // Only the first name in the list is shown; a name the box does not offer selects "(any)".
    const auto choose = [](QComboBox* box, const QStringList& names) {
        const int index = names.isEmpty() ? 0 : box->findText(names.front(), Qt::MatchExactly);
        box->setCurrentIndex(index < 0 ? 0 : index);
    };
    choose(author_, fields.authors);
    choose(username_, fields.usernames);
    onReader_->setChecked(fields.onReaderOnly);
    withMarkups_->setChecked(fields.withMarkupsOnly);
    for (QWidget* field : all) field->blockSignals(false);
}

void SearchPanel::setChoices(const QStringList& authors, const QStringList& usernames) {
    refill(author_, authors);
    refill(username_, usernames);
}
