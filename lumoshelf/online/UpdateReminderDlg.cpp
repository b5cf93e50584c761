/*
 * Builds the modal reminder that newer reader software is available: wrapped plain text above a
 * button box in which "Update Now" accepts the dialog and "Remind Me Later" rejects it. The caller
 * reads the choice from the dialog's result.
 */
#include "online/UpdateReminderDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UpdateReminderDlg::UpdateReminderDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("You need to update your Lumo eBook software"));
    setModal(true);
    auto* text = new QLabel(
        tr("The Lumo eBook was designed so that you can update the software inside it.  This "
           "program has determined that there is newer software available for your Lumo eBook."));
    text->setWordWrap(true);
    // Plain text keeps Qt from reading the sentence as rich text.
    text->setTextFormat(Qt::PlainText);
    auto* buttons = new QDialogButtonBox;
    QPushButton* now = buttons->addButton(tr("Update &Now"), QDialogButtonBox::AcceptRole);
    QPushButton* later = buttons->addButton(tr("Remind Me &Later"), QDialogButtonBox::RejectRole);
    // Object names give the two buttons fixed names that findChild can look up.
    now->setObjectName("updateNow");
    later->setObjectName("remindLater");
    // As the default button, "Update Now" is what Enter presses.
    now->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The layout is created with the dialog as its parent, so the dialog owns it and the widgets
    // added to it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
}
