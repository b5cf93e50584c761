/*
 * Shows a title's properties read-only, as a form of selectable plain-text labels followed by
 * three check boxes that only display a state. The constructor builds the rows and keeps a pointer
 * to each value label. FillFromCard reads the card into a CLXBookProperties and copies each of its
 * strings into the matching label, so the labels must exist before it is called.
 * showTitleProperties puts one such page on a single "General" tab of a modal dialog that has only
 * a Close button.
 */
#include "ui/PageBkProps.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "library/LXCard.h"
#include "library/StringIds.h"
#include "widgets/TextConversion.h"
#include "widgets/UiStrings.h"

// Rows appear in the order of these calls. The title and author captions come from the string
// table; the others go through tr.
CLXPageBkProps::CLXPageBkProps(QWidget* parent) : QWidget(parent) {
    auto* form = new QFormLayout;
    title_ = addRow(form, uiString(ids::kTitle));
    author_ = addRow(form, uiString(ids::kAuthor));
    isbn_ = addRow(form, tr("ISBN"));
    publisher_ = addRow(form, tr("Publisher"));
    genre_ = addRow(form, tr("Genre"));
    version_ = addRow(form, tr("Version"));
    size_ = addRow(form, tr("Size"));
    location_ = addRow(form, tr("Location"));
    created_ = addRow(form, tr("Created"));
    modified_ = addRow(form, tr("Modified"));
    accessed_ = addRow(form, tr("Accessed"));
    annotations_ = new QCheckBox(tr("Annotations"), this);
    highlights_ = new QCheckBox(tr("Highlights"), this);
    notes_ = new QCheckBox(tr("Notes"), this);
    auto* markups = new QHBoxLayout;
    // The boxes show the card's state and nothing else: they ignore the mouse and never take
    // focus, so only FillFromCard changes them.
    for (QCheckBox* box : {annotations_, highlights_, notes_}) {
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        markups->addWidget(box);
    }
    markups->addStretch();
    form->addRow(uiString(ids::kMarkups), markups);
    setLayout(form);
}

// Plain text means markup in a card's value is shown as characters, not rendered. A colon is
// appended to the caption, so "ISBN" becomes "ISBN:".
QLabel* CLXPageBkProps::addRow(QFormLayout* form, const QString& label) {
    auto* value = new QLabel(this);
    value->setTextFormat(Qt::PlainText);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(true);
    form->addRow(label + ':', value);
    return value;
}

// The labels are filled whatever shown.FillFromCard returns, and its result is passed back
// unchanged.
int CLXPageBkProps::FillFromCard(const CLXCard& card) {
    CLXBookProperties shown;
    const int result = shown.FillFromCard(card);
    // Each label is paired with its string in shown. A new text property needs a pair here as well
    // as a row in the constructor.
    const std::pair<QLabel*, const std::string*> texts[] = {
        {title_, &shown.title},         {author_, &shown.author},     {isbn_, &shown.isbn},
        {publisher_, &shown.publisher}, {genre_, &shown.genre},       {version_, &shown.version},
        {size_, &shown.size},           {location_, &shown.location}, {created_, &shown.created},
        {modified_, &shown.modified},   {accessed_, &shown.accessed},
    };
    for (const auto& [label, text] : texts) label->setText(toQString(*text));
    annotations_->setChecked(shown.annotations);
    highlights_->setChecked(shown.highlights);
    notes_->setChecked(shown.notes);
    return result;
}

// sheet lives on the stack, and exec blocks until it is closed. Widgets parented to &sheet go with
// it.
void showTitleProperties(const CLXCard& card, QWidget* parent) {
    QDialog sheet(parent);
    sheet.setWindowTitle(QObject::tr("Title Properties"));
    auto* tabs = new QTabWidget(&sheet);
    tabs->setAccessibleName(QObject::tr("Properties pages"));
    // The page is created without a parent; addTab reparents it under the tab widget, so it is
    // deleted with the dialog.
    auto* page = new CLXPageBkProps;
    page->FillFromCard(card);
    tabs->addTab(page, QObject::tr("General"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &sheet);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    auto* layout = new QVBoxLayout(&sheet);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    // The width is fixed at 480 and the height is what the layout asks for.
    sheet.resize(480, sheet.sizeHint().height());
    sheet.exec();
}
