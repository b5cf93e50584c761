#pragma once

#include <QDialog>
#include <vector>

#include "library/Preferences.h"

class CLXSettingsStore;
class QLabel;
class QLineEdit;
class UserPrompts;

// Edit ▸ Preferences: where the library and the other folders are, the web site's upload address
// and the link log. Folders are chosen with the desktop's folder dialog or typed; every changed
// value is checked before any is stored, and a change of the library's place, which takes effect
// at the next start, is said so.
class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    PreferencesDialog(QWidget* parent, CLXSettingsStore& settings, UserPrompts& prompts);

    // The edit of a preference, by the name of its value ("LibraryDir").
    QLineEdit* field(const char* name) const;
    QLabel& nextStartNote() const { return *nextStartNote_; }

public slots:
    void accept() override;

private:
    struct Field {
        const Preference* preference;
        QLineEdit* edit;
        QString stored;
    };

    void choose(const Field& field);
    void showChanges();

    CLXSettingsStore& settings_;
    UserPrompts& prompts_;
    std::vector<Field> fields_;
    QLabel* nextStartNote_;
};
