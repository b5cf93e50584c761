/*
 * Keeps the last shelf read from the reader and the connection it was read on. shelfIsCurrent
 * compares that connection with the live one, and copying titles or planning kept categories
 * requires a match. Read List goes through readList, a TitleListFetchDlg and then listRead, which
 * loads the list, marks library membership and shows it. Copy and keep jobs set job_ and the busy
 * hook and run in a CLXProgressDlg. When one ends, event receives WM_APP_TRANSFER_DONE, and
 * onJobDone posts finishCopy or finishKeep. The free flash is read from the worker's status after
 * jobs and connection changes.
 */
#include "ui/ReaderShelfSide.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <QTimer>
#include <filesystem>

#include "library/LXLibraryDoc.h"
#include "library/ReaderTitleList.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "lumolink/platform/PrivateTempDir.h"
#include "transfers/LXProgressDlg.h"
#include "transfers/SendFit.h"
#include "transfers/TitleListFetchDlg.h"
#include "transfers/TransferWorker.h"
#include "ui/LibListView.h"
#include "ui/MainWindow.h"
#include "ui/ReaderView.h"
#include "widgets/AppMessageEvent.h"
#include "widgets/AppMessages.h"
#include "widgets/CatalogueTranslator.h"
#include "widgets/TextConversion.h"
#include "widgets/UiStrings.h"
#include "widgets/UserPrompts.h"

namespace {

// Kept-category results stay in the status bar for 15 seconds.
constexpr int kStatusMessageMs = 15000;
// An unreadable status is asked for again at most five times, one second apart.
constexpr int kFlashRetries = 5;
constexpr int kFlashRetryMs = 1000;

QString now() { return QLocale().toString(QTime::currentTime(), QLocale::ShortFormat); }

}  // namespace

ReaderShelfSide::ReaderShelfSide(CLXTransferWorker& worker, UserPrompts& prompts)
    : worker_(worker), prompts_(prompts) {}

// Until attach runs, window_ and document_ are null and most methods return at once. Turning the
// keep setting on sends at once on a live connection. A change in kept categories clears keptFor_
// so that the new set goes again on the same connection.
void ReaderShelfSide::attach(MainWindow& window, CLXLibraryDoc& document, ReaderShelfHooks hooks) {
    window_ = &window;
    document_ = &document;
    hooks_ = std::move(hooks);
    ReaderView& view = window.readerView();
    connect(&view, &ReaderView::readRequested, this, [this] {
        if (job_ == Job::None && hooks_.readerReady()) readList({});
    });
    connect(&view, &ReaderView::copyRequested, this, &ReaderShelfSide::copy);
    connect(&view, &ReaderView::copyMissingRequested, this, &ReaderShelfSide::copyMissing);
    connect(&view, &ReaderView::keepRequested, this, [this] { sendKept(true); });
    QAction* keepAll = window.readerActions().keepCategories;
    keepAll->setChecked(lumo::KeepingCategoriesOn(worker_.Settings()));
    connect(keepAll, &QAction::toggled, this, [this](bool on) {
        lumo::SetKeepingCategories(worker_.Settings(), on);
        if (on && connection_ != 0) keepOnConnection(connection_);
    });
    connect(&window, &MainWindow::keptCategoriesChanged, this, [this] {
        keptFor_ = 0;
        if (connection_ != 0) keepOnConnection(connection_);
    });
}

bool ReaderShelfSide::shelfIsCurrent() const {
    // A shelf read with no connection (0) is never current, even while no reader is connected.
    return shelf_ && shelfConnection_ != 0 && shelfConnection_ == connection_;
}

void ReaderShelfSide::listRead(const std::string& path, const std::string& readerId,
                               unsigned connection) {
    CLXReaderTitleList list;
    lumo::ReaderShelf shelf;
    // A list that fails to load or parse, or a missing document, leaves the previous shelf and
    // view as they were.
    if (list.Load(path) != 0 || lumo::ReadReaderShelf(list, shelf) != 0 || !document_) return;
    shelf.readerId = readerId;
    shelf.readAt = std::chrono::system_clock::now();
    lumo::MarkLibraryMembership(shelf, *document_);
    shelf_ = std::move(shelf);
    shelfConnection_ = connection;
    // readFlash runs after shelf_ and shelfConnection_ are set, so the new shelf takes the flash
    // values before it is shown.
    readFlash();
    showShelf();
}

// The status is read afresh after every job, so the free flash is the reader's own word. A
// reader still busy with the end of a job may not give it at once: what was known stands while
// the status is asked for again a few times.
void ReaderShelfSide::readFlash() {
    // With no connection or a busy worker, nothing is read and the earlier values stand.
    if (connection_ == 0 || !worker_.IsIdle()) return;
    std::string problem;
    const auto flashFree = lumo::ReadFlashFree(*worker_.GetStatus(), problem);
    // Only an unreadable status is retried, and the count resets on any other result. After five
    // unreadable reads in a row, the sixth read is kept with its problem.
    if (problem == lumo::kStatusUnreadable && flashRetries_ < kFlashRetries) {
        ++flashRetries_;
        QTimer::singleShot(kFlashRetryMs, this, &ReaderShelfSide::refreshFlash);
        return;
    }
    flashRetries_ = 0;
    flashFree_ = flashFree;
    flashProblem_ = problem;
    // Only a shelf of the live connection gets the new figures; an older shelf keeps those it had.
    if (shelfIsCurrent()) {
        shelf_->flashFree = flashFree_;
        shelf_->flashProblem = flashProblem_;
    }
}

void ReaderShelfSide::showShelf() {
    if (!window_) return;
    ReaderView& view = window_->readerView();
    if (shelf_) view.showShelf(*shelf_, shelfIsCurrent());
    QLabel& pane = window_->flashPane();
    // The pane is hidden when disconnected or when the free flash is unknown.
    const bool show = connection_ != 0 && flashFree_.has_value();
    pane.setVisible(show);
    if (show) pane.setText(tr("%1 free on the reader").arg(toQString(lumo::SizeText(*flashFree_))));
}

void ReaderShelfSide::connectionChanged(unsigned connection) {
    // Clearing the flash and the retry count keeps one reader's flash from showing for another.
    // readFlash runs even before attach, but the view is touched only after it.
    connection_ = connection;
    flashFree_.reset();
    flashRetries_ = 0;
    readFlash();
    if (!window_) return;
    window_->readerView().setConnected(connection != 0);
    showShelf();
}

// Each sent card is noted under its stored file name, with its size on the reader or else the
// card's file size. The flash is read again even when nothing was noted.
void ReaderShelfSide::titlesSent(const std::vector<CLXCard>& sent) {
    if (shelfIsCurrent() && !sent.empty()) {
        std::vector<lumo::SentTitle> titles;
        for (const CLXCard& card : sent)
            titles.push_back({&card, std::filesystem::path(card.storedPath).filename().string(),
                              lumo::BytesOnReader(card.storedPath).value_or(card.fileSize)});
        lumo::NoteSentTitles(*shelf_, titles);
    }
    refreshFlash();
}

void ReaderShelfSide::refreshFlash() {
    readFlash();
    showShelf();
}

std::vector<std::string> ReaderShelfSide::filesThatFit(const std::vector<std::string>& files) {
    // Files go unchanged with no window, with no files, or when the free flash is unknown, which
    // includes a busy worker.
    if (!window_ || files.empty()) return files;
    std::string problem;
    const auto flashFree =
        worker_.IsIdle() ? lumo::ReadFlashFree(*worker_.GetStatus(), problem) : std::nullopt;
    // A reader that does not say what is free is sent to as it always was.
    if (!flashFree) return files;
    std::vector<lumo::SendItem> items = lumo::GroupSendList(files);
    const lumo::SendFit fit = lumo::PlanSendFit(items, *flashFree);
    if (fit.Fits()) return files;
    const QString notFit = toQString(lumo::DoesNotFitText(fit));
    // When no title fits alone the user is told and nothing is sent. Otherwise the user may send
    // the fitting part, and declining sends nothing.
    if (fit.fitting.empty()) {
        prompts_.tell(programName(), notFit + " " + tr("None of the titles fits on its own."),
                      UserPrompts::Icon::Exclamation);
        return {};
    }
    // %n counts fitting items, %1 all grouped items and %2 their size. Two of five fitting gives
    // "2 of the 5 titles fit (…). Send them?".
    const QString offer =
        countText("%n of the %1 titles fits (%2). Send it?",
                  "%n of the %1 titles fit (%2). Send them?", qint64(fit.fitting.size()))
            .arg(items.size())
            .arg(toQString(lumo::SizeText(fit.fittingBytes)));
    if (!prompts_.confirmAction(programName(), notFit + "\n\n" + offer, tr("Send What Fits"),
                                false))
        return {};
    return fit.FittingFiles(items);
}

void ReaderShelfSide::copyMissing() {
    if (shelf_) copy(shelf_->MissingFromLibrary());
}

void ReaderShelfSide::copy(const std::vector<int>& listIndexes) {
    // List indexes refer to the shelf's own list, so copying needs the shelf read on this
    // connection.
    if (!window_ || !document_ || job_ != Job::None || listIndexes.empty() || !hooks_.readerReady())
        return;
    if (!shelfIsCurrent()) {
        prompts_.tell(programName(),
                      tr("The reader's list of titles must be read on this connection before "
                         "titles can be copied from it. Choose Read List and try again."),
                      UserPrompts::Icon::Information);
        return;
    }
    const std::filesystem::path& temp = lumolink::PrivateTempDir();
    copyPlan_ = lumo::PlanCopy(*shelf_, listIndexes, *document_, temp);
    // When the plan fetches nothing, only the summary is shown and no job starts.
    if (copyPlan_.remoteNames.empty()) {
        prompts_.tell(programName(), toQString(lumo::CopySummary(copyPlan_, {})),
                      UserPrompts::Icon::Information);
        return;
    }
    // job_ and busy stay set until onJobDone. fetchJob_ is kept so the finish can count what
    // arrived.
    job_ = Job::Copy;
    hooks_.setBusy(true);
    auto* dialog = new CLXProgressDlg(window_, worker_, prompts_);
    dialog->AllowCancellingFetch();
    dialog->ExpectFetchedBytes(copyPlan_.listedBytes);
    fetchJob_ =
        dialog->StartFetchJob(copyPlan_.remoteNames, copyPlan_.localPaths, this, hooks_.reader());
    dialog->setWindowTitle(tr("Copying Titles to the Library"));
}

void ReaderShelfSide::keepOnConnection(unsigned connection) {
    // Kept categories go at most once per connection (keptFor_), only on the live connection, only
    // with the setting on, and only when some category is kept.
    if (connection == 0 || connection != connection_ || keptFor_ == connection || !document_)
        return;
    if (!lumo::KeepingCategoriesOn(worker_.Settings()) ||
        lumo::KeptCategoryIds(document_->Categories()).empty())
        return;
    sendKept(false);
}

// A connection's own sync waits for the window's jobs and a busy reader: the reader side asks
// again when a job ends or the reader is free.
void ReaderShelfSide::sendKept(bool askedByUser) {
    if (!window_ || !document_ || job_ != Job::None || !hooks_.readerReady()) return;
    const std::vector<std::string> kept = lumo::KeptCategoryIds(document_->Categories());
    if (kept.empty()) {
        if (askedByUser)
            prompts_.tell(programName(),
                          tr("No category is kept on the reader. Choose Keep on the Reader in a "
                             "category's context menu."),
                          UserPrompts::Icon::Information);
        return;
    }
    // A list that cannot be read is not asked for again on this connection.
    keptFor_ = connection_;
    if (!shelfIsCurrent()) {
        // After a successful read, keptFor_ is cleared and sendKept runs once more, now with a
        // current shelf.
        readList([this, askedByUser] {
            if (!shelfIsCurrent()) return;
            keptFor_ = 0;
            sendKept(askedByUser);
        });
        return;
    }
    // The flash is read again so the plan uses the reader's latest free space.
    readFlash();
    keepPlan_ = lumo::PlanKeep(*document_, kept, *shelf_, shelf_->flashFree);
    // An empty plan is reported through finishKeep without starting a job.
    if (keepPlan_.Empty()) {
        finishKeep(false);
        return;
    }
    job_ = Job::Keep;
    hooks_.setBusy(true);
    auto* dialog = new CLXProgressDlg(window_, worker_, prompts_);
    dialog->StartSendJob(keepPlan_.files, this, hooks_.reader());
}

// The reader's list on demand, and before the kept categories are planned when the list shown
// is not of this connection. It marks the library's titles on the reader as a reading of the
// titles does; markups come with Read Titles.
void ReaderShelfSide::readList(std::function<void()> then) {
    // The list goes to a fixed "__TITLES" file in the private temp folder, removed before the
    // fetch and after it is read. The reader and its id are taken now, before the connection can
    // change.
    const std::filesystem::path& folder = lumolink::PrivateTempDir();
    if (folder.empty() || !window_) return;
    const std::string path = (folder / "__TITLES").string();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    const lumo::ReaderConnection reader = hooks_.reader();
    const std::string readerId = hooks_.readerId();
    hooks_.setBusy(true);
    auto* dialog = new TitleListFetchDlg(window_, worker_, path, reader.number);
    connect(dialog, &QDialog::finished, this,
            [this, dialog, path, reader, readerId, then = std::move(then)](int result) {
                dialog->deleteLater();
                hooks_.setBusy(false);
                CLXReaderTitleList list;
                // A list fetched from a connection that has since changed, or one that fails
                // conversion or loading, is dropped without a message. Only a failed fetch is
                // reported.
                const bool read = result == 0 && reader.number == connection_ && document_ &&
                                  ConvertReaderTitleList(path) == 0 && list.Load(path) == 0;
                if (read) {
                    document_->MarkTitlesOnReader(list, true);
                    listRead(path, readerId, reader.number);
                } else if (result != 0) {
                    prompts_.tellLater(window_, programName(),
                                       toQString(MessageText(ids::kTitleListFetchFailed)),
                                       UserPrompts::Icon::Exclamation);
                }
                std::error_code notRemoved;
                std::filesystem::remove(path, notRemoved);
                // then runs whether or not the list was read.
                if (then) then();
            });
    dialog->open();
}

bool ReaderShelfSide::event(QEvent* event) {
    // Only WM_APP_TRANSFER_DONE is handled here; its wParam carries the job's done code.
    if (static_cast<unsigned>(event->type()) != WM_APP_TRANSFER_DONE) return QObject::event(event);
    onJobDone(static_cast<int>(static_cast<AppMessageEvent*>(event)->wParam()));
    return true;
}

void ReaderShelfSide::onJobDone(int doneCode) {
    // job_ and busy are cleared at once so new jobs can start. The finishing work waits in the
    // prompt queue, and the QPointer drops it if this object is gone.
    const Job job = std::exchange(job_, Job::None);
    hooks_.setBusy(false);
    const std::shared_ptr<CLXTransferJob> fetchJob = std::exchange(fetchJob_, {});
    // What the job brought changes the library once no box or dialog that shows it is open.
    prompts_.queue().post(window_, [self = QPointer(this), job, doneCode, fetchJob] {
        if (!self) return;
        if (job == Job::Copy) self->finishCopy(fetchJob ? fetchJob->SucceededCount() : 0);
        if (job == Job::Keep) self->finishKeep(doneCode == 0);
    });
}

void ReaderShelfSide::finishCopy(std::size_t fetched) {
    if (!document_) return;
    // The reader id comes from the shelf when there is one, else from the hook.
    const std::string readerId = shelf_ ? shelf_->readerId : hooks_.readerId();
    const lumo::CopyOutcome outcome =
        lumo::FinishCopy(copyPlan_, fetched, *document_, worker_.Settings(), readerId);
    // The document is saved only when cards were added. Membership, the library list, the flash
    // and the view are then refreshed.
    if (!outcome.cards.empty()) document_->Save();
    if (shelf_) lumo::MarkLibraryMembership(*shelf_, *document_);
    if (window_) window_->listView().rebuildRows();
    readFlash();
    showShelf();
    const lumo::CopyPlan plan = std::exchange(copyPlan_, {});
    prompts_.tellLater(
        window_, tr("Copy to Library"), toQString(lumo::CopySummary(plan, outcome)),
        outcome.notAdded.empty() && plan.refused.empty() && outcome.notReached.empty()
            ? UserPrompts::Icon::Information
            : UserPrompts::Icon::Exclamation);
}

void ReaderShelfSide::finishKeep(bool sent) {
    if (!window_ || !document_) return;
    std::vector<CLXCard> cards;
    // Cards are marked as sent only when the job ended well.
    if (sent)
        for (int index : keepPlan_.toSend) cards.push_back(document_->GetCard(index));
    if (!cards.empty()) {
        document_->MarkTitlesSent(cards);
        window_->listView().rebuildRows();
        titlesSent(cards);
    }
    // The summary is shown when the send ended well or there was nothing to send. Otherwise an
    // early-end message is shown.
    const QString text = sent || keepPlan_.Empty()
                             ? toQString(lumo::KeepSummary(keepPlan_, int(cards.size())))
                             : tr("The kept categories were not all sent: the send ended early.");
    window_->readerView().setKeptText(tr("At %1: %2").arg(now(), text));
    window_->statusBar()->showMessage(text, kStatusMessageMs);
    keepPlan_ = {};
}
