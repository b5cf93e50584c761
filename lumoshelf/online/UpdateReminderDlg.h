#pragma once

#include <QDialog>

// "You need to update your Lumo eBook software": offered when a reader without usable software
// is connected. "Update &Now" accepts, "Remind Me &Later" closes it.
class UpdateReminderDlg : public QDialog {
    Q_OBJECT
public:
    explicit UpdateReminderDlg(QWidget* parent);
};
