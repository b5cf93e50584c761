#pragma once

#include <QObject>
#include <QPointer>

#include "online/WebRequest.h"

class QWidget;

// Asks the user for credentials in a dialog on the window's thread while the request thread
// waits for the answer together with the request's cancel flag.
class WindowCredentials : public QObject, public CLXCredentialPrompt {
    Q_OBJECT
public:
    explicit WindowCredentials(QWidget* parent);

    bool AskCredentials(bool proxy, const std::string& where, std::string& user,
                        std::string& password, const std::atomic<bool>& cancelled) override;

private:
    QPointer<QWidget> parent_;
};
