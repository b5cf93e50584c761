#pragma once

#include <QDialog>

class CLXSettingsStore;
class QCheckBox;
class QLabel;
class QLineEdit;
class UserPrompts;

// "Advanced Setup": the address of the maker's server in use and the proxy on the way to it. OK
// stores them as the online services read them; Reset shows the default server and no proxy.
class AdvancedSetupDlg : public QDialog {
    Q_OBJECT
public:
    AdvancedSetupDlg(QWidget* parent, CLXSettingsStore& settings, UserPrompts& prompts);

public slots:
    void accept() override;
    void reset();

private:
    void showProxyEnabled(bool enabled);
    // Tells why OK was refused and puts the cursor in the box to mend.
    void refuse(QLineEdit* box, const QString& why);

    CLXSettingsStore& settings_;
    UserPrompts& prompts_;
    QLineEdit* url_;
    QCheckBox* useProxy_;
    QLabel* addressLabel_;
    QLineEdit* address_;
    QLabel* portLabel_;
    QLineEdit* port_;
};
