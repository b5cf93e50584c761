#pragma once

#include <QDialog>

class QLineEdit;

// Asks for the user name and password that a web server, or the proxy on the way to it, wants
// before it hands out a page.
class CredentialDialog : public QDialog {
    Q_OBJECT
public:
    enum class Asker { Server, Proxy };
    explicit CredentialDialog(const QString& where, QWidget* parent = nullptr,
                              Asker asker = Asker::Server);

    QString user() const;
    QString password() const;
    QLineEdit& userEdit() const { return *user_; }
    QLineEdit& passwordEdit() const { return *password_; }

private:
    QLineEdit* user_;
    QLineEdit* password_;
};
