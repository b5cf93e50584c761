#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

#include "library/LXCard.h"
#include "settings/LXSerialPortDlg.h"
#include "transfers/ReaderTitlesSync.h"
#include "ui/PortArrivalWatch.h"

class CLXLibraryDoc;
class CLXTransferJob;
class CLXTransferWorker;
class MainWindow;
class UserPrompts;
struct ReaderStartupHooks;

// The main window's side of the reader: the reader state in the status bar, the check of each
// new connection that reads the reader's titles and markups into the library, a connection
// started as at start-up when the reader's port appears later, and the Send, Read Titles and
// Serial Port commands. Made before the window so that no state change of the
// link is missed.
class ReaderWindowLink : public QObject {
    Q_OBJECT
public:
    ReaderWindowLink(CLXTransferWorker& worker, UserPrompts& prompts, ReaderStartupHooks& hooks);
    ~ReaderWindowLink() override;

    // Once the window and the document exist.
    void attach(MainWindow& window, CLXLibraryDoc& document);

    // Connected and running no job of this window: when the other reader commands may start.
    bool isReaderReady() const;

signals:
    void readerReadyChanged(bool ready);

protected:
    bool event(QEvent* event) override;

private:
    void onConnectState();
    QString stateText(int state);
    void checkConnection();
    void readTitles();
    void fetchMarkups(lumo::MarkupFetchList fetch);
    void send();
    void choosePort();
    void watchPort();
    void onPortArrived();
    void onJobDone(int doneCode);
    void updateActions();
    void setBusy(bool busy);

    CLXTransferWorker& worker_;
    UserPrompts& prompts_;
    TransferWorkerPortLink portLink_;
    PortArrivalWatch portWatch_;
    QPointer<MainWindow> window_;
    CLXLibraryDoc* document_ = nullptr;

    int state_ = 0;
    bool connectionChecked_ = false;
    bool busy_ = false;
    std::string readerId_;
    lumo::MarkupFetchList fetch_;
    std::vector<CLXCard> sending_;  // the titles of the running send job
    std::shared_ptr<CLXTransferJob> fetchJob_;
};
