#include "ui/ReaderWindowLink.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTimer>
#include <filesystem>

#include "library/LXLibraryDoc.h"
#include "library/SerialPortName.h"
#include "library/SettingsStore.h"
#include "library/StartupSettings.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "lumolink/platform/PrivateTempDir.h"
#include "online/AdvancedSetupDlg.h"
#include "settings/LXSerialPortDlg.h"
#include "transfers/LXProgressDlg.h"
#include "transfers/SendSelection.h"
#include "transfers/TitleListFetchDlg.h"
#include "transfers/TransferWorker.h"
#include "ui/LibListView.h"
#include "ui/MainWindow.h"
#include "ui/ReaderStartup.h"
#include "ui/ReaderView.h"
#include "ui/TitleListModel.h"
#include "widgets/AppMessageEvent.h"
#include "widgets/AppMessages.h"
#include "widgets/TextConversion.h"
#include "widgets/UserPrompts.h"

namespace {

constexpr auto kDeviceIdRetry = std::chrono::milliseconds(300);  // timer 112
// For this long after the reader went, the link is said to look for it; then that it is not
// found, while the link goes on looking.
constexpr int kConnectingShownMs = 10000;
// A reader back within that time has not been given up: its titles were seen to already.
constexpr qint64 kSameVisitMs = kConnectingShownMs;
// How often a question that waits for a transfer to end looks again.
constexpr auto kTransferLook = std::chrono::milliseconds(250);

bool isConnectedState(int state) {
    return state == EB_ERR_STATUS_CONNECTED || state == EB_ERR_STATUS_CONNECTED_BUSY;
}

}  // namespace

ReaderWindowLink::ReaderWindowLink(CLXTransferWorker& worker, UserPrompts& prompts,
                                   ReaderStartupHooks& hooks)
    : worker_(worker), prompts_(prompts), portLink_(worker), shelf_(worker, prompts) {
    worker_.SetConnectStateListener([this] { postAppMessage(this, WM_APP_CONNECT_STATE); });
    hooks.enableLinkLog = [this](const std::string& path) {
        return worker_.EnableLogging(path.c_str()) == EB_ERR_SUCCESS
                   ? std::string()
                   : LinkLogRefusal(path, worker_.LinkLogOpenError());
    };
    hooks.connect = [this] { return static_cast<int>(worker_.Connect(nullptr, 0)); };
    hooks.searchPorts = [this] { choosePort(); };
    hooks.systemImageSender = &worker_;
    stillLooking_.setSingleShot(true);
    stillLooking_.setInterval(kConnectingShownMs);
    connect(&stillLooking_, &QTimer::timeout, this, [this] {
        lookingLong_ = true;
        showState();
    });
}

ReaderWindowLink::~ReaderWindowLink() { worker_.SetConnectStateListener(nullptr); }

void ReaderWindowLink::attach(MainWindow& window, CLXLibraryDoc& document) {
    window_ = &window;
    document_ = &document;
    const ReaderActions& actions = window.readerActions();
    connect(actions.send, &QAction::triggered, this, &ReaderWindowLink::send);
    connect(actions.readTitles, &QAction::triggered, this, [this] {
        askedByUser_ = true;
        postAppMessage(this, WM_APP_READ_TITLES);
    });
    connect(actions.serialPort, &QAction::triggered, this, &ReaderWindowLink::choosePort);
    shelf_.attach(
        window, document,
        {[this] { return isCheckedReader() && isReaderReady(); }, [this] { return readerId_; },
         [this] { return reader_; }, [this](bool busy) { setBusy(busy); }});
    // A rebuild of the list drops the selection without a word of its own, and the selected
    // titles' files may come and go while they stay selected.
    const TitleListModel& titles = window.listView().titleModel();
    connect(window.listView().selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ReaderWindowLink::updateActions);
    connect(&titles, &QAbstractItemModel::modelReset, this, &ReaderWindowLink::updateActions);
    connect(&titles, &QAbstractItemModel::dataChanged, this, &ReaderWindowLink::updateActions);
    connect(&titles, &QAbstractItemModel::layoutChanged, this, &ReaderWindowLink::updateActions);
    actions.serialPort->setEnabled(true);
    connect(&portWatch_, &PortArrivalWatch::arrived, this, &ReaderWindowLink::onPortArrived);
    watchPort();
    onConnectState();
}

void ReaderWindowLink::watchPort() {
    const CLXSettingsStore& settings = worker_.Settings();
    const std::string comPort = settings.StringOr("DataComm", "ComPort");
    portWatch_.watch(comPort.empty() ? QString()
                                     : toQString(ResolveSerialPortName(comPort, settings)));
}

void ReaderWindowLink::onPortArrived() {
    if (isConnectedState(worker_.GetEbConnectState())) return;
    worker_.Connect(nullptr, 0);
}

bool ReaderWindowLink::event(QEvent* event) {
    switch (static_cast<unsigned>(event->type())) {
        case WM_APP_CONNECT_STATE:
            onConnectState();
            return true;
        case WM_APP_READ_TITLES:
            readTitles();
            return true;
        case WM_APP_TRANSFER_DONE:
            onJobDone(static_cast<int>(static_cast<AppMessageEvent*>(event)->wParam()));
            return true;
        default:
            return QObject::event(event);
    }
}

void ReaderWindowLink::onConnectState() {
    if (!window_) return;
    const int previous = state_;
    state_ = worker_.GetEbConnectState();
    const unsigned connection = worker_.ConnectionCount();
    const bool lost = isConnectedState(previous) && !isConnectedState(state_);
    const bool newConnection = connection != connection_;
    if (newConnection) {
        absenceMs_ = readerGone_.isValid() ? readerGone_.elapsed() : 0;
        readerGone_.invalidate();
    }
    if ((lost || newConnection) && !isConnectedState(state_) && !readerGone_.isValid())
        readerGone_.start();
    if (lost || newConnection) {
        // The reader is gone, or back as a new connection even where the drop was not seen: it
        // is a new reader until it says otherwise.
        connection_ = connection;
        connectionChecked_ = false;
        readerId_.clear();
        reader_ = {};
        worker_.FlushStatusCache();
        window_->listView().rebuildRows();
        shelf_.connectionChanged(0);
    }

    showState();
    updateActions();
    if (state_ == EB_ERR_STATUS_CONNECTED) checkConnection();
    // A reader busy when its titles had been seen to gets the kept categories once it is free.
    keepCategories();
}

// The kept categories go once a connection, after its titles have been seen to.
void ReaderWindowLink::keepCategories() {
    if (isCheckedReader() && isReaderReady() && !readingTitles_ && titlesAskedFor_ == connection_)
        shelf_.keepOnConnection(connection_);
}

void ReaderWindowLink::showState() {
    if (!window_) return;
    if (state_ != EB_ERR_STATUS_NOT_CONNECTED) {
        lookingLong_ = false;
        stillLooking_.stop();
    } else if (!lookingLong_ && !stillLooking_.isActive()) {
        stillLooking_.start();
    }
    window_->readerStatePane().setText(stateText(state_));
}

QString ReaderWindowLink::stateText(int state) const {
    const QString connecting = tr("Connecting to the Lumo eBook...");
    switch (state) {
        case EB_ERR_STATUS_CONNECTED: {
            // Not available while it has no system, while reader software goes to it, or while
            // the search for its port moves the link; ready once the window knows which reader
            // it is, whatever other dialog is open.
            bool blank = false;
            const bool sendingSoftware = worker_.IsFirmwareMode() && !worker_.IsIdle();
            if (sendingSoftware || choosingPort_ ||
                (worker_.HasBlankSystem(blank) == EB_ERR_SUCCESS && blank)) {
                return toQString(LXString(ids::kNotAvailable));
            }
            return readerId_.empty() ? connecting
                                     : tr("Lumo eBook %1 ready").arg(toQString(readerId_));
        }
        case EB_ERR_STATUS_NOT_CONNECTED:
            return lookingLong_ ? toQString(LXString(ids::kReaderNotFound)) : connecting;
        case EB_ERR_STATUS_CONNECTED_BUSY:
            return toQString(LXString(ids::kReaderBusy));
        default:
            // The port is open and the reader called, or the link is being opened afresh.
            return worker_.LastConnectFailed() ? toQString(LXString(ids::kSerialPortUnavailable))
                                               : connecting;
    }
}

// Every connection learns which reader it is to before anything is read from it or written for
// it. While the reader's software is updated, that is all: its titles wait for the update's end.
void ReaderWindowLink::checkConnection() {
    if (connectionChecked_ || choosingPort_ || !window_) return;
    if (worker_.GetEbConnectState() != EB_ERR_STATUS_CONNECTED) return;
    bool blank = false;
    if (worker_.HasBlankSystem(blank) == EB_ERR_SUCCESS && blank) {
        if (worker_.IsFirmwareMode()) return;
        connectionChecked_ = true;
        postAppMessage(window_, WM_APP_NEED_UPDATE);
        return;
    }
    if (readerId_.empty() && !learnReader()) {
        QTimer::singleShot(kDeviceIdRetry, this, &ReaderWindowLink::checkConnection);
        return;
    }
    if (worker_.IsFirmwareMode()) return;
    connectionChecked_ = true;
    postAppMessage(this, WM_APP_READ_TITLES);
}

bool ReaderWindowLink::learnReader() {
    tPI_STRING deviceId;
    if (worker_.GetStatus()->GetDeviceID(deviceId) != EB_ERR_SUCCESS || deviceId.empty())
        return false;
    // A status read after the link came up again may be another reader's.
    const lumo::ReaderConnection reader = worker_.CurrentReader();
    if (reader.number != connection_) {
        worker_.FlushStatusCache();
        return false;
    }
    readerId_ = deviceId.str();
    reader_ = reader;
    shelf_.connectionChanged(connection_);
    showState();
    return true;
}

bool ReaderWindowLink::isCurrent(unsigned connection) {
    return connection == connection_ && connection == worker_.ConnectionCount() &&
           isConnectedState(worker_.GetEbConnectState());
}

bool ReaderWindowLink::isCheckedReader() {
    return connectionChecked_ && !readerId_.empty() && isCurrent(connection_);
}

bool ReaderWindowLink::transferUnderWay() const {
    if (busy_ || !worker_.IsIdle()) return true;
    for (const CLXProgressDlg* dialog : window_->findChildren<CLXProgressDlg*>())
        if (dialog->isVisible()) return true;
    return false;
}

bool ReaderWindowLink::sameVisit() const {
    return visitAnswer_ != TitlesAnswer::None && !reader_.identifier.empty() &&
           reader_.identifier == visitReader_ && absenceMs_ < kSameVisitMs;
}

// One reading at a time, however often it is asked for: the question waits while a transfer
// runs and while another box or dialog is open, and a connection that comes while it waits is
// read once it is over. It is asked once a visit of the reader: a connection lost and back at
// once (a line that drops bytes, a reader plugged in again) is the same visit.
void ReaderWindowLink::readTitles() {
    if (readingTitles_ || !window_ || !document_) return;
    readingTitles_ = true;
    askWhenFree();
}

void ReaderWindowLink::askWhenFree() {
    if (!window_) return;
    prompts_.queue().post(window_, [self = QPointer(this)] {
        if (self) self->askToReadTitles();
    });
}

void ReaderWindowLink::askToReadTitles() {
    if (!isCheckedReader()) {
        readingTitles_ = false;
        return;
    }
    if (transferUnderWay() || worker_.IsFirmwareMode()) {
        QTimer::singleShot(kTransferLook, this, &ReaderWindowLink::askWhenFree);
        return;
    }
    const bool askedByUser = std::exchange(askedByUser_, false);
    if (!askedByUser && sameVisit()) {
        titlesAskedFor_ = connection_;
        // Read when the answer was yes and the reading did not get through.
        if (visitAnswer_ == TitlesAnswer::Yes) {
            fetchTitleList();
        } else {
            endTitleReading();
        }
        return;
    }
    const std::string readerId = readerId_;
    const QPointer self(this);
    const bool upload = lumo::ShouldUploadMarkups(
        worker_.Settings(), readerId, [this](const std::string& id, bool& dontAskAgain) {
            return prompts_.askWithCheckBox(toQString(lumo::kUploadMarkupsKey),
                                            toQString(lumo::UploadMarkupsQuestion(id)),
                                            toQString(lumo::kUploadMarkupsDontAsk), dontAskAgain);
        });
    // While the question was open the reader may have gone, or come back: the answer holds for
    // the same reader on the connection it has now.
    if (!self) return;
    const bool sameReader = isCheckedReader() && readerId_ == readerId;
    if (sameReader) {
        titlesAskedFor_ = connection_;
        visitReader_ = reader_.identifier;
        visitAnswer_ = upload ? TitlesAnswer::Yes : TitlesAnswer::No;
    }
    if (!upload || !sameReader || busy_ || !window_) {
        endTitleReading();
        return;
    }
    fetchTitleList();
}

void ReaderWindowLink::endTitleReading() {
    readingTitles_ = false;
    keepCategories();
    // A connection that came while the reading waited or ran has not been asked about yet.
    if (isCheckedReader() && !busy_ && titlesAskedFor_ != connection_) readTitles();
}

void ReaderWindowLink::fetchTitleList() {
    const std::filesystem::path& folder = lumolink::PrivateTempDir();
    if (folder.empty()) {
        endTitleReading();
        return;
    }
    const std::string titles = (folder / "__TITLES").string();
    std::error_code ignored;
    std::filesystem::remove(titles, ignored);
    setBusy(true);
    auto* dialog = new TitleListFetchDlg(window_, worker_, titles, reader_.number);
    connect(dialog, &QDialog::finished, this,
            [this, dialog, connection = connection_, readerId = readerId_, titles](int result) {
                dialog->deleteLater();
                onTitleListFetched(result == 0, connection, readerId, titles);
            });
    dialog->open();
}

void ReaderWindowLink::onTitleListFetched(bool fetched, unsigned connection,
                                          const std::string& readerId, const std::string& titles) {
    setBusy(false);
    std::error_code ignored;
    lumo::MarkupFetchList fetch;
    int error = ids::kTitleListFetchFailed;
    if (fetched && isCurrent(connection) && document_) {
        error =
            lumo::ProcessReaderTitleList(titles, readerId, *document_, worker_.Settings(), fetch);
        if (error == 0 && visitReader_ == reader_.identifier) visitAnswer_ = TitlesAnswer::Read;
        // The view shows what it can read of a list that the library could not take whole.
        shelf_.listRead(titles, readerId, connection);
    }
    std::filesystem::remove(titles, ignored);
    if (error == ids::kNoTitleInformation) {
        prompts_.tellLater(window_, programName(), toQString(MessageText(ids::kNoTitleInformation)),
                           UserPrompts::Icon::Stop);
    }
    if (error == 0 && !fetch.remoteNames.empty()) fetchMarkups(std::move(fetch));
    endTitleReading();
}

void ReaderWindowLink::fetchMarkups(lumo::MarkupFetchList fetch) {
    fetch_ = std::move(fetch);
    setBusy(true);
    auto* dialog = new CLXProgressDlg(window_, worker_, prompts_);
    fetchJob_ = dialog->StartFetchJob(fetch_.remoteNames, fetch_.localPaths, this, reader_);
}

void ReaderWindowLink::send() {
    if (!window_ || !document_ || busy_) return;
    // The questions below let events in; a reader that goes meanwhile does not change the list,
    // and the job is for the reader the list was made for.
    const std::string readerId = readerId_;
    const lumo::ReaderConnection reader = reader_;
    std::vector<CLXCard> selected;
    for (int index : window_->listView().selectedCards()) {
        selected.push_back(document_->GetCard(index));
    }
    const lumo::SendSelectionPrompts prompts{
        [this](const std::string& path) {
            prompts_.tell(
                toQString(LXString(ids::kErrorCaption)),
                tr("The following title does not exist on your hard disk: %1").arg(toQString(path)),
                UserPrompts::Icon::Exclamation);
        },
        [this] { return prompts_.ask(programName(), toQString(LXString(ids::kUpgradeQuestion))); },
        [this] {
            prompts_.tell(programName(), toQString(LXString(ids::kEngineUpdateWithTitles)),
                          UserPrompts::Icon::Stop);
        }};
    const std::vector<std::string> files =
        shelf_.filesThatFit(lumo::BuildSendList(selected, readerId, prompts));
    if (files.empty() || !window_ || busy_) return;
    // Reader software is no title on the reader, and a title without its file is not sent.
    std::erase_if(selected, [&files](CLXCard& card) {
        return card.altMagic != 0 || !card.CheckPresence() ||
               std::find(files.begin(), files.end(), card.storedPath) == files.end();
    });
    sending_ = std::move(selected);
    setBusy(true);
    auto* dialog = new CLXProgressDlg(window_, worker_, prompts_);
    dialog->StartSendJob(files, this, reader);
}

void ReaderWindowLink::choosePort() {
    CLXSerialPortDlg dialog(window_, worker_.Settings(), portLink_, prompts_,
                            lumo::ListSerialPorts());
    dialog.SetAdvancedSetup([this](QWidget* parent) {
        AdvancedSetupDlg setup(parent, worker_.Settings(), prompts_);
        setup.exec();
    });
    choosingPort_ = true;
    dialog.exec();
    choosingPort_ = false;
    watchPort();
    onConnectState();
}

void ReaderWindowLink::onJobDone(int doneCode) {
    setBusy(false);
    shelf_.refreshFlash();
    if (!readingTitles_ && isCheckedReader() && titlesAskedFor_ != connection_) readTitles();
    std::vector<CLXCard> sent = std::exchange(sending_, {});
    if (doneCode != 0) sent.clear();
    const std::shared_ptr<CLXTransferJob> fetchJob = std::exchange(fetchJob_, {});
    const lumo::MarkupFetchList fetch = std::exchange(fetch_, {});
    if (sent.empty() && !fetchJob) {
        keepCategories();
        return;
    }
    // The library changes once no box or dialog that may show it is open; the kept categories
    // are planned with what the job sent on the reader.
    prompts_.queue().post(window_, [self = QPointer(this), sent, fetchJob, fetch] {
        if (!self) return;
        self->takeIntoLibrary(sent, fetchJob, fetch);
        self->keepCategories();
    });
}

void ReaderWindowLink::takeIntoLibrary(const std::vector<CLXCard>& sent,
                                       const std::shared_ptr<CLXTransferJob>& fetchJob,
                                       const lumo::MarkupFetchList& fetch) {
    if (!document_) return;
    if (!sent.empty()) {
        document_->MarkTitlesSent(sent);
        shelf_.titlesSent(sent);
    }
    if (fetchJob && lumo::AttachFetchedMarkups(*document_, fetch, fetchJob->SucceededCount()) > 0) {
        if (window_) window_->listView().rebuildRows();
        document_->Save();
    }
}

void ReaderWindowLink::setBusy(bool busy) {
    busy_ = busy;
    updateActions();
}

bool ReaderWindowLink::isReaderReady() const { return state_ == EB_ERR_STATUS_CONNECTED && !busy_; }

void ReaderWindowLink::updateActions() {
    if (!window_ || !document_) return;
    std::vector<CLXCard> selected;
    for (int index : window_->listView().selectedCards()) {
        selected.push_back(document_->GetCard(index));
    }
    const ReaderActions& actions = window_->readerActions();
    actions.send->setEnabled(lumo::CanSend(state_, busy_, selected));
    actions.readTitles->setEnabled(isReaderReady() && !readerId_.empty());
    window_->readerView().setBusy(!isReaderReady());
    emit readerReadyChanged(isReaderReady());
}
