#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <string>

#include "library/LXCard.h"
#include "settings/LXSerialPortDlg.h"
#include "transfers/ReaderTitlesSync.h"
#include "transfers/TransferJob.h"
#include "ui/PortArrivalWatch.h"
#include "ui/ReaderShelfSide.h"

class CLXLibraryDoc;
class CLXTransferJob;
class CLXTransferWorker;
class MainWindow;
class UserPrompts;
struct ReaderStartupHooks;

// The main window's side of the reader: the reader state in the status bar, the check of each
// new connection that reads the reader's titles and markups into the library (and shows them in
// the Reader view, whose side then sends the kept categories), a connection
// started as at start-up when the reader's port appears later, and the Send, Read Titles and
// Serial Port commands. Made before the window so that no state change of the
// link is missed. What the reader side asks or brings into the library waits while the user
// answers a box or dialog, and what was asked about a connection that has gone since is dropped.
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
    void showState();
    QString stateText(int state) const;
    void checkConnection();
    // Learns which reader the new connection is to; false while that cannot be read yet.
    bool learnReader();
    // The connection that was checked under this number is still there.
    bool isCurrent(unsigned connection);
    // Connected now to the reader whose identifier the window read.
    bool isCheckedReader();
    // A transfer job of any part of the program runs or waits, or its dialog is still open.
    bool transferUnderWay() const;
    // The connection is to the reader of the last one, back before the window gave it up: its
    // titles were asked about already.
    bool sameVisit() const;
    void readTitles();
    void askWhenFree();
    void askToReadTitles();
    void endTitleReading();
    void keepCategories();
    void fetchTitleList();
    void onTitleListFetched(bool fetched, unsigned connection, const std::string& readerId,
                            const std::string& titles);
    void fetchMarkups(lumo::MarkupFetchList fetch);
    void send();
    void choosePort();
    void watchPort();
    void onPortArrived();
    void onJobDone(int doneCode);
    void takeIntoLibrary(const std::vector<CLXCard>& sent,
                         const std::shared_ptr<CLXTransferJob>& fetchJob,
                         const lumo::MarkupFetchList& fetch);
    void updateActions();
    void setBusy(bool busy);

    CLXTransferWorker& worker_;
    UserPrompts& prompts_;
    TransferWorkerPortLink portLink_;
    PortArrivalWatch portWatch_;
    QPointer<MainWindow> window_;
    CLXLibraryDoc* document_ = nullptr;
    ReaderShelfSide shelf_;

    // What became of the question about the titles of the reader of the last visit.
    enum class TitlesAnswer { None, No, Yes, Read };

    int state_ = 0;
    unsigned connection_ = 0;  // the worker's count of connections when the state was last read
    bool connectionChecked_ = false;  // the titles of this connection were seen to
    bool busy_ = false;
    bool readingTitles_ = false;   // from the question on to the fetch of the title list
    bool askedByUser_ = false;     // the reading waiting to be asked about is the user's command
    bool choosingPort_ = false;    // the serial port dialog is open, its search moving the link
    unsigned titlesAskedFor_ = 0;  // the connection whose reading was last asked about
    QTimer stillLooking_;       // runs while the link has looked for the reader for a short while
    bool lookingLong_ = false;  // and then is set until the reader answers
    QElapsedTimer readerGone_;  // since the link lost the reader, while it has not come back
    qint64 absenceMs_ = 0;      // how long the link was without the reader before this connection
    std::string readerId_;      // as the reader's status names it; empty until it is read
    lumo::ReaderConnection reader_;  // the connection the identifier was read on
    std::string visitReader_;        // the reader the last question was about
    TitlesAnswer visitAnswer_ = TitlesAnswer::None;
    lumo::MarkupFetchList fetch_;
    std::vector<CLXCard> sending_;  // the titles of the running send job
    std::shared_ptr<CLXTransferJob> fetchJob_;
};
