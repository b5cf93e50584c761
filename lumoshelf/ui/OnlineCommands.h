#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class AppMessageEvent;
class CLXLibraryDoc;
class CLXUpdateDlg;
class CLXTransferWorker;
class MainWindow;
class QProgressBar;
class ReaderWindowLink;
class UserPrompts;

// The main window's online side: the software update (from Reader ▸ Software Update, from the
// reminder that a reader without usable software brings, or posted), titles from a web address,
// handing self-published titles to the web site, and what the online code posts to the window:
// boxes, status texts, the activity indicator, pages to show and titles to add. Its boxes and
// the update it opens by itself wait while another box or dialog is open; during the update,
// its boxes come over the update dialog.
class OnlineCommands : public QObject {
    Q_OBJECT
public:
    OnlineCommands(MainWindow& window, CLXLibraryDoc& document, CLXTransferWorker& worker,
                   ReaderWindowLink& link, UserPrompts& prompts);

    void openSoftwareUpdate();
    // Asks for a web address, showing typed, and builds a title from it; after a failed build it
    // asks again with what the user typed.
    void addTitleFromAddress(const QString& typed = {});
    void uploadSelectedTitles();

private:
    void handleMessages();
    // Opens the page in the browser. A browser that cannot be started is told once, where the
    // page was asked for: in the update's log while the update is open, else in a box that
    // comes once however many pages wait.
    void showPage(const QString& url);
    void updateActions();
    // The window the online code's boxes belong to: the update dialog while it is open.
    QWidget* boxOwner() const;

    MainWindow& window_;
    CLXLibraryDoc& document_;
    CLXTransferWorker& worker_;
    ReaderWindowLink& link_;
    UserPrompts& prompts_;
    QProgressBar* activity_;
    int requestsRunning_ = 0;
    bool browserFailureWaiting_ = false;  // its box is queued and not shown yet
    QPointer<CLXUpdateDlg> update_;
};
