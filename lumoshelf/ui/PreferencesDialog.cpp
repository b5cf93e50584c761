/*
 * Builds the preferences dialog from the Preferences() table. Each entry gets a line edit holding
 * its stored value, and a bold heading plus a new form begins whenever the section changes. Folder
 * and log-file entries also get a Choose button, while a derived folder's edit is read-only.
 * fields_ keeps, for each entry, its preference, its edit and the value last stored. showChanges
 * compares the edits against those stored values to show the next-start note and to recompute the
 * self-publishing folder. accept checks every changed value before it stores any of them.
 */
#include "ui/PreferencesDialog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "library/SettingsStore.h"
#include "widgets/TextConversion.h"
#include "widgets/UserPrompts.h"

namespace {

using Kind = Preference::Kind;

// These kinds can be picked with a file dialog: LogFile with a save-file dialog, the two folder
// kinds with a folder dialog (see choose).
bool IsChosenByDialog(Kind kind) {
    return kind == Kind::WritableFolder || kind == Kind::ReadableFolder || kind == Kind::LogFile;
}

// Any section other than the two named here is titled "Link log".
QString GroupTitle(const char* section) {
    const QString name = section;
    if (name == "Data Locations") return QObject::tr("Data locations");
    if (name == "SelfPublishing") return QObject::tr("The maker's web site");
    return QObject::tr("Link log");
}

// Each label, in any language, is reached with Alt and the first letter of its text that no
// button and no label above it takes.
void GiveMnemonics(const std::vector<std::pair<QLabel*, QString>>& labels,
                   const QDialogButtonBox& buttons) {
    // The buttons' Alt letters are collected first, so no label takes a key that OK or Cancel
    // already uses.
    QSet<QKeySequence> taken;
    for (const QAbstractButton* button : buttons.buttons())
        taken << QKeySequence::mnemonic(button->text());
    // A label whose letters are all taken keeps its text without an ampersand, and so has no Alt
    // key.
    for (const auto& [label, text] : labels) {
        QString shown = text;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // "&" followed by the character gives the Alt key that the character would have, so a
            // letter in a label is compared in the same form as a button's.
            const QKeySequence key = QKeySequence::mnemonic(QString('&') + text[i]);
            if (!text[i].isLetter() || taken.contains(key)) continue;
            taken << key;
            // shown is a copy of text, and the loop breaks after one insertion, so i still points
            // at the chosen letter.
            shown.insert(i, '&');
            break;
        }
        label->setText(shown);
    }
}

}  // namespace

// A heading is made for each change of section between consecutive entries, so the table's order
// decides the grouping.
PreferencesDialog::PreferencesDialog(QWidget* parent, CLXSettingsStore& settings,
                                     UserPrompts& prompts)
    : QDialog(parent), settings_(settings), prompts_(prompts), nextStartNote_(new QLabel(this)) {
    setWindowTitle(tr("Preferences"));
    auto* layout = new QVBoxLayout(this);
    QFormLayout* form = nullptr;
    std::vector<std::pair<QLabel*, QString>> labels;  // texts given with the buttons' letters known
    QString section;
    for (const Preference& preference : Preferences()) {
        if (section != preference.section) {
            section = preference.section;
            auto* heading = new QLabel("<b>" + GroupTitle(preference.section) + "</b>", this);
            layout->addWidget(heading);
            form = new QFormLayout;
            layout->addLayout(form);
        }
        auto* edit = new QLineEdit(this);
        edit->setObjectName(preference.name);
        edit->setMinimumWidth(360);
        const QString stored = toQString(settings_.StringOr(preference.section, preference.name));
        // The stored text is set before textChanged is connected, so filling the dialog does not
        // call showChanges.
        edit->setText(stored);
        // stored starts as the settings' value; later it is the last value accept stored, and both
        // showChanges and accept compare the edit against it.
        fields_.push_back({&preference, edit, stored});
        auto* row = new QHBoxLayout;
        row->addWidget(edit);
        if (IsChosenByDialog(preference.kind)) {
            auto* browse = new QPushButton(tr("Choose..."), this);
            browse->setObjectName(QString(preference.name) + "Choose");
            // Five buttons read alike; each says which field it fills.
            browse->setAccessibleName(tr("Choose: %1").arg(tr(preference.label)));
            browse->setToolTip(browse->accessibleName());
            // The lambda captures an index, not a pointer into fields_, because push_back on later
            // rows can reallocate the vector and leave such a pointer dangling.
            const std::size_t index = fields_.size() - 1;
            connect(browse, &QPushButton::clicked, this, [this, index] { choose(fields_[index]); });
            row->addWidget(browse);
        }
        if (preference.kind == Kind::DerivedFolder) {
            edit->setReadOnly(true);
            edit->setToolTip(tr("The folder SelfPublishing in the library folder"));
        }
        auto* label = new QLabel(this);
        // The caption is kept aside and only set by GiveMnemonics, once the buttons' letters are
        // known.
        labels.emplace_back(label, tr("%1:").arg(tr(preference.label)));
        label->setBuddy(edit);
        form->addRow(label, row);
        connect(edit, &QLineEdit::textChanged, this, &PreferencesDialog::showChanges);
    }
    nextStartNote_->setObjectName("nextStartNote");
    nextStartNote_->setWordWrap(true);
    nextStartNote_->setText(tr("The library's new place is used from the next start of %1.")
                                .arg(QCoreApplication::applicationName()));
    // The note stays hidden until an edit of a preference that moves the library differs from its
    // stored value.
    nextStartNote_->setVisible(false);
    layout->addWidget(nextStartNote_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    GiveMnemonics(labels, *buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &PreferencesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PreferencesDialog::reject);
    layout->addWidget(buttons);
}

// Searches linearly by value name and returns nullptr when no preference has that name.
QLineEdit* PreferencesDialog::field(const char* name) const {
    for (const Field& field : fields_)
        if (QString(field.preference->name) == name) return field.edit;
    return nullptr;
}

void PreferencesDialog::choose(const Field& field) {
    const QString current = field.edit->text();
    const QString chosen =
        field.preference->kind == Kind::LogFile
            ? QFileDialog::getSaveFileName(this, tr(field.preference->label), current)
            : QFileDialog::getExistingDirectory(this, tr(field.preference->label), current);
    // An empty result means the dialog was cancelled, and the edit keeps its text.
    if (!chosen.isEmpty()) field.edit->setText(chosen);
}

// Runs on every keystroke in any edit.
void PreferencesDialog::showChanges() {
    bool moved = false;
    for (const Field& field : fields_)
        moved |= field.preference->movesLibrary && field.edit->text() != field.stored;
    nextStartNote_->setVisible(moved);
    // The self-publishing folder follows the library folder at the next start.
    if (QLineEdit* derived = field("SelfPublishingDir"))
        derived->setText(QDir(field("LibraryDir")->text()).filePath("SelfPublishing"));
}

// Unchanged values and the derived folder are skipped in both passes. The derived folder is never
// stored from this dialog.
void PreferencesDialog::accept() {
    // Everything is checked before anything is stored, so that a refused value stores nothing.
    for (const Field& field : fields_) {
        if (field.edit->text() == field.stored || field.preference->kind == Kind::DerivedFolder)
            continue;
        // The first refused value is reported with its label and reason, and its edit gets focus;
        // the dialog stays open with nothing stored.
        if (const auto why = CheckPreference(*field.preference, toBytes(field.edit->text()))) {
            prompts_.tell(windowTitle(), tr(field.preference->label) + ": " + toQString(*why),
                          UserPrompts::Icon::Exclamation);
            field.edit->setFocus();
            return;
        }
    }
    for (Field& field : fields_) {
        if (field.edit->text() == field.stored || field.preference->kind == Kind::DerivedFolder)
            continue;
        std::string why;
        // If a store fails, the values stored before it stay stored and the dialog stays open.
        if (!StorePreference(settings_, *field.preference, toBytes(field.edit->text()), why)) {
            prompts_.tell(windowTitle(), tr(field.preference->label) + ": " + toQString(why),
                          UserPrompts::Icon::Stop);
            return;
        }
        // Updating stored means a second OK after a failure skips this value, and showChanges
        // measures changes from here.
        field.stored = field.edit->text();
    }
    QDialog::accept();
}
