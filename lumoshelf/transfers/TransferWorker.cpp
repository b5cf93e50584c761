/*
 * Runs the program's single link to the reader and the jobs that use it. OnConnect keeps, under
 * m_connectMutex, a count of connections and the identifier the reader gave when each came up.
 * SendFile and FetchFile pin a transfer to one connection number and treat a change of that number
 * as a lost connection. CheckReader compares identifiers so a job never goes on with another
 * reader. A process-wide holder makes, hands out and destroys the one worker.
 */
#include "transfers/TransferWorker.h"

#include <algorithm>
#include <thread>

#include "library/SettingsPaths.h"
#include "transfers/JobRunner.h"
#include "transfers/LXTransfer.h"
#include "transfers/LocalNameStage.h"
#include "transfers/ReaderIdentity.h"
#include "transfers/ReaderPort.h"
#include "transfers/TransferErrorText.h"

namespace {

// Only transfers in these contexts report progress to a window; OnProgress drops all others.
bool IsProgramContext(std::uint32_t context) {
    return context == lumo::kContextSentFile || context == lumo::kContextFetchedMarkup ||
           context == lumo::kContextTitleList;
}

}  // namespace

// The queue gets three callbacks: run a job by its kind, post its result to its progress window
// when it has one, and cancel the running transfer on the link.
CLXTransferWorker::CLXTransferWorker(CLumoConnect::Key key, std::string settingsPath)
    : CLumoConnect(key),
      m_settings(std::move(settingsPath)),
      m_jobs(std::make_unique<CLXJobQueue>([this](CLXTransferJob& job) { return RunJob(job); },
                                           [](CLXTransferJob& job, int result) {
                                               if (job.ProgressWindow()) {
                                                   job.ProgressWindow()->PostJobEnded(
                                                       static_cast<EB_ERR_STATUS>(result));
                                               }
                                           },
                                           [this] { CancelFileTransfer(); })) {}

void CLXTransferWorker::BeforeLinkStops() {
    m_jobs.reset();
    Disconnect();
    SetConnectStateListener(nullptr);
}

EB_ERR_STATUS CLXTransferWorker::Connect(const char* port, BAUD_BITS_MASK mask) {
    {
        // Cleared before the attempt, so WaitConnected waits for a connected report that comes
        // after this call and not one left over from before.
        std::lock_guard lock(m_connectMutex);
        m_connected = false;
    }
    const lumo::ReaderPort reader = lumo::ReaderPortFromSettings(m_settings, port, mask);
    const EB_ERR_STATUS result = CLumoConnect::Connect(reader.device.c_str(), reader.speeds);
    m_connectFailed = result != EB_ERR_SUCCESS;
    // The failing result is neither connected nor busy, so OnConnect marks the link down and the
    // listener hears of it.
    if (result != EB_ERR_SUCCESS) OnConnect(result);
    return result;
}

std::shared_ptr<CLXTransferJob> CLXTransferWorker::StartSend(
    std::vector<std::string> files, std::uint8_t option, std::shared_ptr<CLXProgressWindow> window,
    const lumo::ReaderConnection& reader) {
    auto job = CLXTransferJob::Send(std::move(files), option, std::move(window));
    // A reader with number 0 means none was given, so the current one is used. That is itself
    // number 0 when no link is up, and CheckReader then binds the job to the first reader it
    // meets.
    job->SetReader(reader.number != 0 ? reader : CurrentReader());
    m_jobs->Enqueue(job);
    return job;
}

std::shared_ptr<CLXTransferJob> CLXTransferWorker::StartFetch(
    std::vector<std::string> remoteNames, std::vector<std::string> localPaths, std::uint8_t option,
    std::shared_ptr<CLXProgressWindow> window, const lumo::ReaderConnection& reader) {
    auto job = CLXTransferJob::Fetch(std::move(remoteNames), std::move(localPaths), option,
                                     std::move(window));
    job->SetReader(reader.number != 0 ? reader : CurrentReader());
    m_jobs->Enqueue(job);
    return job;
}

void CLXTransferWorker::CancelJob(const std::shared_ptr<CLXTransferJob>& job) {
    if (job) m_jobs->Cancel(job);
}

int CLXTransferWorker::RunJob(CLXTransferJob& job) {
    return job.GetKind() == CLXTransferJob::Kind::Send ? lumo::RunSendJob(*this, job)
                                                       : lumo::RunFetchJob(*this, job);
}

// Example: with connection 3 up, asking for 3 or kAnyConnection gives 3 and asking for 2 gives 0.
// With no link up the current number is 0, so every request gives 0.
unsigned CLXTransferWorker::ConnectionToUse(unsigned asked) {
    const unsigned now = CurrentReader().number;
    return asked == lumo::kAnyConnection || asked == now ? now : 0;
}

int CLXTransferWorker::LinkStateOrNotConnected() {
    const EB_ERR_STATUS state = GetEbConnectState();
    // A link that is up here is up on a connection other than the one asked for, so the caller
    // hears not connected. Any other state is passed on as it is.
    return state == EB_ERR_STATUS_CONNECTED || state == EB_ERR_STATUS_CONNECTED_BUSY
               ? EB_ERR_STATUS_NOT_CONNECTED
               : state;
}

// A connection that came up since the transfer was asked for may be to another reader: what
// went to it is reported as not connected, and what came from it is never put in place.
int CLXTransferWorker::SendFile(const std::string& localPath, const std::string& remoteName,
                                std::uint8_t option, int fileType,
                                const std::shared_ptr<CLXProgressWindow>& progressWindow,
                                const std::string& description, int index, int count,
                                std::uint32_t context, unsigned connection) {
    m_localFileError = 0;
    const unsigned on = ConnectionToUse(connection);
    if (on == 0) return LinkStateOrNotConnected();
    lumo::LocalNameStage stage(localPath, lumo::LocalNameStage::Direction::Send);
    // A local name that cannot be prepared ends the transfer as a local file failure, keeping the
    // stage's system error.
    if (!stage.Ok()) return LocalFileFailed(stage.Error().value());
    CLXTransfer transfer(stage.LinkName().c_str(), remoteName.c_str(), PPP_CONN_XFER_DIR_SEND,
                         option, static_cast<LUMO_FILE_TYPE>(fileType), context, progressWindow,
                         description, index, count);
    const EB_ERR_STATUS result = TransferFile(&transfer);
    if (lumo::IsLocalFileError(result)) m_localFileError = static_cast<int>(transfer.GetOsError());
    // The count moved while the file went out, so it may have reached another reader and success
    // is not reported.
    if (result == EB_ERR_SUCCESS && ConnectionCount() != on) return EB_ERR_STATUS_NOT_CONNECTED;
    return result;
}

int CLXTransferWorker::FetchFile(const std::string& remoteName, const std::string& localPath,
                                 std::uint8_t option,
                                 const std::shared_ptr<CLXProgressWindow>& progressWindow,
                                 const std::string& description, int index, int count,
                                 std::uint32_t context, unsigned connection) {
    m_localFileError = 0;
    const unsigned on = ConnectionToUse(connection);
    if (on == 0) return LinkStateOrNotConnected();
    lumo::LocalNameStage stage(localPath, lumo::LocalNameStage::Direction::Receive);
    if (!stage.Ok()) return LocalFileFailed(stage.Error().value());
    CLXTransfer transfer(stage.LinkName().c_str(), remoteName.c_str(), PPP_CONN_XFER_DIR_RECEIVE,
                         option, LUMO_FILE_TYPE_DEFAULT, context, progressWindow, description,
                         index, count);
    const EB_ERR_STATUS result = TransferFile(&transfer);
    if (lumo::IsLocalFileError(result)) m_localFileError = static_cast<int>(transfer.GetOsError());
    if (result != EB_ERR_SUCCESS) return result;
    // Checked before FinishReceive, so a file received over a newer connection is never finished
    // into place.
    if (ConnectionCount() != on) return EB_ERR_STATUS_NOT_CONNECTED;
    return stage.FinishReceive() ? EB_ERR_SUCCESS : LocalFileFailed(stage.Error().value());
}

int CLXTransferWorker::LocalFileFailed(int systemError) {
    m_localFileError = systemError;
    return EB_ERR_CANT_ACCESS_LOCAL_FILE;
}

// While no reader is connected the answer is the link's state, as a transfer would give it: a
// port that is not open ends the job, a reader being looked for is waited for.
int CLXTransferWorker::CheckReader(CLXTransferJob& job) {
    // Example: a job for {2, A} with {5, A} up passes and moves to connection 5; with {5, B} up it
    // gets kOtherReaderConnected. A job with number 0 takes whatever reader is up.
    const lumo::ReaderConnection now = CurrentReader();
    if (now.number == 0) return LinkStateOrNotConnected();
    const lumo::ReaderConnection& reader = job.Reader();
    if (reader.number != 0 && reader.identifier != now.identifier)
        return lumo::kOtherReaderConnected;
    job.SetReader(now);
    return EB_ERR_SUCCESS;
}

void CLXTransferWorker::FlushStatusCache() { GetStatus()->FlushStatusCache(); }

// Polls every 100 ms. Only the connected state counts, so a busy link keeps it waiting until the
// limit, and a cancel ends the wait with false.
bool CLXTransferWorker::WaitForLink(const CLXTransferJob& job, std::chrono::milliseconds limit) {
    constexpr auto kLook = std::chrono::milliseconds(100);
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!job.IsCancelled()) {
        if (GetEbConnectState() == EB_ERR_STATUS_CONNECTED) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(kLook);
    }
    return false;
}

int CLXTransferWorker::SendFile(const SystemImageTransfer& transfer) {
    // Runs with no window and no description. The connection defaults to any, so it runs on
    // whatever link is up.
    return SendFile(transfer.path, transfer.remoteName, static_cast<std::uint8_t>(transfer.option),
                    transfer.fileType, nullptr, {}, transfer.index, transfer.count,
                    static_cast<std::uint32_t>(transfer.context));
}

std::string CLXTransferWorker::ResultName(int result) {
    // Codes outside the range from EB_ERR_SUCCESS to EB_ERR_EOF_ON_SEND get the general error's
    // name.
    return result >= EB_ERR_SUCCESS && result <= EB_ERR_EOF_ON_SEND
               ? GetEbErrMsg(static_cast<EB_ERR_STATUS>(result))
               : GetEbErrMsg(EB_ERR_GENERAL_ERROR);
}

EB_ERR_STATUS CLXTransferWorker::GetVersionAndId(std::string& version, std::string& identifier) {
    return lumo::ReadVersionAndId(*this, version, identifier);
}

EB_ERR_STATUS CLXTransferWorker::HasBlankSystem(bool& blank) {
    std::string version;
    std::string identifier;
    const EB_ERR_STATUS result = GetVersionAndId(version, identifier);
    blank = result == EB_ERR_SUCCESS && lumo::IsBlankSystemVersion(version);
    return result;
}

int CLXTransferWorker::SetFirmwareMode(int on) {
    // Each part that wants firmware mode holds it until it lets go, so a package sent while the
    // software update or the port search holds it does not end it for them.
    int holders = m_firmwareMode.load();
    int now = 0;
    // The compare-exchange retries with the fresh count when another thread changed it. Example:
    // from 1, on gives 2 and off gives 0; off at 0 stays 0.
    do {
        now = on ? holders + 1 : std::max(holders - 1, 0);
    } while (!m_firmwareMode.compare_exchange_weak(holders, now));
    if ((holders == 0) != (now == 0)) NotifyConnectState();
    return holders != 0 ? 1 : 0;
}

void CLXTransferWorker::NotifyConnectState() {
    std::lock_guard lock(m_connectMutex);
    if (m_connectStateListener) m_connectStateListener();
}

unsigned CLXTransferWorker::ConnectionCount() {
    std::lock_guard lock(m_connectMutex);
    return m_connections;
}

lumo::ReaderConnection CLXTransferWorker::CurrentReader() {
    std::lock_guard lock(m_connectMutex);
    if (!m_linkUp) return {};
    return {m_connections, m_readerIdentifier};
}

void CLXTransferWorker::SetConnectStateListener(std::function<void()> listener) {
    std::lock_guard lock(m_connectMutex);
    m_connectStateListener = std::move(listener);
}

bool CLXTransferWorker::WaitConnected(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_connectMutex);
    // The predicate covers spurious wakeups. On timeout the result is m_connected as it stands
    // then.
    return m_connectedChanged.wait_for(lock, timeout, [this] { return m_connected; });
}

void CLXTransferWorker::OnConnect(EB_ERR_STATUS state) {
    // The listener is called under the lock, so that once it has been replaced no call to the
    // old one is still under way.
    std::lock_guard lock(m_connectMutex);
    if (state == EB_ERR_STATUS_CONNECTED) {
        m_connected = true;
        m_connectedChanged.notify_all();
    }
    const bool up = state == EB_ERR_STATUS_CONNECTED || state == EB_ERR_STATUS_CONNECTED_BUSY;
    // Counted only on the step from down to up. Connected, busy, connected is one connection; a
    // drop to another state and back up makes it two.
    if (up && !m_linkUp) {
        ++m_connections;
        // The identity the reader gave as the link came up; the link keeps it until it goes.
        m_readerIdentifier = lumo::ReaderKey(*this);
    }
    m_linkUp = up;
    if (m_connectStateListener) m_connectStateListener();
}

void CLXTransferWorker::OnProgress(CLumoConnectTransfer* transfer) {
    // A copy carrying the last error is posted, so the window owns what it receives instead of
    // pointing into the link's record.
    if (transfer == nullptr || !IsProgramContext(transfer->GetContext())) return;
    const auto* record = static_cast<const CLXTransfer*>(transfer);
    if (!record->ProgressWindow()) return;
    // The base has just stored this report's converted result as the last error.
    auto copy = std::make_unique<CLXTransfer>(*record);
    copy->SetEbError(GetLastEbError());
    record->ProgressWindow()->PostTransferProgress(std::move(copy));
}

namespace {

// Holds the one worker and the settings path it is made with; the mutex makes creation and
// destruction happen one at a time.
struct WorkerHolder {
    std::mutex mutex;
    std::string settingsPath;
    std::unique_ptr<CLXTransferWorker> worker;
};

WorkerHolder& Holder() {
    static WorkerHolder holder;
    return holder;
}

}  // namespace

CLXTransferWorker* GetTransferWorker() {
    WorkerHolder& holder = Holder();
    std::lock_guard lock(holder.mutex);
    if (!holder.worker) {
        // An empty settings path, as when UseTransferWorkerSettings was never called, gives
        // DefaultSettingsPath.
        holder.worker = std::make_unique<CLumoConnectFinal<CLXTransferWorker>>(
            holder.settingsPath.empty() ? DefaultSettingsPath() : holder.settingsPath);
    }
    return holder.worker.get();
}

void UseTransferWorkerSettings(const std::string& settingsPath) {
    WorkerHolder& holder = Holder();
    std::lock_guard lock(holder.mutex);
    holder.settingsPath = settingsPath;
}

void DestroyTransferWorker() {
    WorkerHolder& holder = Holder();
    std::unique_ptr<CLXTransferWorker> worker;
    {
        std::lock_guard lock(holder.mutex);
        // Moved out under the lock and destroyed when the block ends, after the lock is released,
        // so the mutex is not held while the worker stops its jobs and link. A later
        // GetTransferWorker makes a new worker.
        worker = std::move(holder.worker);
    }
}

TransferWorkerOwner::TransferWorkerOwner(const std::string& settingsPath) {
    UseTransferWorkerSettings(settingsPath);
    worker_ = GetTransferWorker();
}

TransferWorkerOwner::~TransferWorkerOwner() { DestroyTransferWorker(); }
