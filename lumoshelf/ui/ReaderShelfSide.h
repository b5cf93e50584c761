#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transfers/CopyToLibrary.h"
#include "transfers/KeepOnReader.h"
#include "transfers/ReaderShelf.h"
#include "transfers/TransferJob.h"

class CLXCard;
class CLXLibraryDoc;
class CLXTransferJob;
class CLXTransferWorker;
class MainWindow;
class UserPrompts;

// What the reader side of the window tells the Reader view's side and lends it.
struct ReaderShelfHooks {
    // A checked reader is connected and no job of the window runs.
    std::function<bool()> readerReady;
    std::function<std::string()> readerId;
    std::function<lumo::ReaderConnection()> reader;
    std::function<void(bool)> setBusy;
};

// The Reader view's side of the window: it keeps the reader's shelf (what the reader holds, as
// its title list told it and as lumoshelf's own sends and copies changed it), shows it, the free
// flash in the status bar, copies titles home, fits sends into the free flash, and sends the kept
// categories on every connection and on demand.
class ReaderShelfSide : public QObject {
    Q_OBJECT
public:
    ReaderShelfSide(CLXTransferWorker& worker, UserPrompts& prompts);
    void attach(MainWindow& window, CLXLibraryDoc& document, ReaderShelfHooks hooks);

    // The title list of the reader on connection number `connection`, converted, was read at
    // path: the view fills from it.
    void listRead(const std::string& path, const std::string& readerId, unsigned connection);
    // A send job of these titles ended well.
    void titlesSent(const std::vector<CLXCard>& sent);
    // After a job of the window: the free flash is read again.
    void refreshFlash();
    // The link came up as connection `connection` or went (0).
    void connectionChanged(unsigned connection);
    // Before a send: the files that go. When they do not fit the free flash the user is told
    // what is needed and what is free, and may send the titles that fit; empty when nothing goes.
    std::vector<std::string> filesThatFit(const std::vector<std::string>& files);
    // Once a connection's titles have been seen to: the kept categories go, once a connection.
    void keepOnConnection(unsigned connection);

protected:
    bool event(QEvent* event) override;

private:
    enum class Job { None, Copy, Keep };

    void readFlash();
    void showShelf();
    bool shelfIsCurrent() const;
    void copy(const std::vector<int>& listIndexes);
    void copyMissing();
    void sendKept(bool askedByUser);
    void readList(std::function<void()> then);
    void onJobDone(int doneCode);
    void finishCopy(std::size_t fetched);
    void finishKeep(bool sent);

    CLXTransferWorker& worker_;
    UserPrompts& prompts_;
    QPointer<MainWindow> window_;
    CLXLibraryDoc* document_ = nullptr;
    ReaderShelfHooks hooks_;

    std::optional<lumo::ReaderShelf> shelf_;
    unsigned shelfConnection_ = 0;  // the connection the shelf was read on; 0 when it is the last
    unsigned connection_ = 0;       // the connection that is up, or 0
    unsigned keptFor_ = 0;          // the connection the kept categories went to
    std::optional<std::uint64_t> flashFree_;  // of the reader connected now
    std::string flashProblem_;
    int flashRetries_ = 0;  // status reads that failed in a row

    Job job_ = Job::None;
    std::shared_ptr<CLXTransferJob> fetchJob_;
    lumo::CopyPlan copyPlan_;
    lumo::KeepPlan keepPlan_;
};
