/*
 * Builds a login dialog: a prompt naming the server or the proxy and the place, name and password
 * edits, and OK and Cancel buttons wired to accept and reject; the caller reads the fields after
 * it closes.
 */
#include "widgets/CredentialDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CredentialDialog::CredentialDialog(const QString& where, QWidget* parent, Asker asker)
    : QDialog(parent), user_(new QLineEdit(this)), password_(new QLineEdit(this)) {
    setWindowTitle(tr("Log in"));
    password_->setEchoMode(QLineEdit::Password);
    auto* prompt = new QLabel(
        (asker == Asker::Proxy ? tr("The proxy asks for a user name and password for\n%1")
                               : tr("The server asks for a user name and password for\n%1"))
            .arg(where),
        this);
    // Plain text, so a place such as "<b>x</b>" shows as typed rather than as markup.
    prompt->setTextFormat(Qt::PlainText);
    auto* form = new QFormLayout;
    form->addRow(tr("&User name:"), user_);
    form->addRow(tr("&Password:"), password_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

QString CredentialDialog::user() const { return user_->text(); }
QString CredentialDialog::password() const { return password_->text(); }
