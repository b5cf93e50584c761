#pragma once

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "online/OnlineWindowEvents.h"
#include "online/SoftwareUpdate.h"
#include "online/WindowCredentials.h"

class AppMessageTarget;
class CLXTransferWorker;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class UserPrompts;

// "Update Now": asks the server for the reader's software, sends each package it hands out to
// the reader through the progress dialog, and ends with the server's page. The worker stays in
// firmware mode while the dialog is open; it ends with Cancel, which reads "Done" once the page
// has come after an update was sent.
class CLXUpdateDlg : public QDialog, private CSoftwareUpdate::Runner {
    Q_OBJECT
public:
    // mainWindow: where boxes, status texts, pages and the activity indicator go.
    CLXUpdateDlg(QWidget* parent, CLXTransferWorker& worker, UserPrompts& prompts,
                 std::shared_ptr<AppMessageTarget> mainWindow, std::string programVersion);
    ~CLXUpdateDlg() override;

    // Starts the update and runs the dialog; the dialog's result.
    int exec() override;

    const CSoftwareUpdate& Update() const { return m_update; }
    // The page the update ended with could not be shown: told in the log, where the user looks.
    void TellPageNotShown(const QString& told);

public slots:
    void reject() override;

protected:
    bool event(QEvent* event) override;

private:
    void AppendLog(const std::string& text) override;
    std::optional<ReaderDescription> Reader() override;
    void SendToReader(const std::string& path) override;
    void ScheduleStep() override;

    void OnSent(bool sent);
    void WaitForReader();
    void OnPage(const QString& url);

    CLXTransferWorker& m_worker;
    UserPrompts& m_prompts;
    std::shared_ptr<AppMessageTarget> m_mainWindow;
    std::shared_ptr<AppMessageTarget> m_self;
    OnlineWindowEvents m_events;
    WindowCredentials m_credentials;
    CSoftwareUpdate m_update;
    QTimer m_reconnect;
    int m_reconnectTicks = 0;
    std::thread m_reopen;  // closes and opens the link after a send
    std::atomic<bool> m_reopening{false};

    QPlainTextEdit* m_log;
    QLabel* m_status;
    QPushButton* m_cancel;
};
