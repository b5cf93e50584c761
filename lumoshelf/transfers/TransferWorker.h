#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "library/LibraryInterfaces.h"
#include "library/SettingsStore.h"
#include "lumolink/LumoConnect.h"
#include "transfers/JobLink.h"
#include "transfers/JobQueue.h"
#include "transfers/JobStarter.h"
#include "transfers/ProgressWindow.h"

// The program's one connection to the reader. It opens the link with the port and speed from
// the settings, turns the link's callbacks into messages for the windows, and runs jobs (files
// to send or to fetch) one after another on a thread of its own.
class CLXTransferWorker : public CLumoConnect,
                          public CLXJobLink,
                          public CLXJobStarter,
                          public ISystemImageSender {
public:
    // Made as CLumoConnectFinal<CLXTransferWorker>, which stops the link before the worker goes.
    CLXTransferWorker(CLumoConnect::Key key, std::string settingsPath);

    // A null port means the setting "DataComm"/"ComPort", a zero mask "DataComm"/"Baud".
    // A failed attempt is also reported through OnConnect.
    EB_ERR_STATUS Connect(const char* port, BAUD_BITS_MASK mask) override;

    // Start a job and return at once; the job is queued behind one that runs. It is for the
    // reader given, or else for the one connected now.
    std::shared_ptr<CLXTransferJob> StartSend(std::vector<std::string> files, std::uint8_t option,
                                              std::shared_ptr<CLXProgressWindow> window,
                                              const lumo::ReaderConnection& reader = {}) override;
    std::shared_ptr<CLXTransferJob> StartFetch(std::vector<std::string> remoteNames,
                                               std::vector<std::string> localPaths,
                                               std::uint8_t option,
                                               std::shared_ptr<CLXProgressWindow> window,
                                               const lumo::ReaderConnection& reader = {}) override;
    // Cancels a job: its running transfer ends and no further file of it is started.
    void CancelJob(const std::shared_ptr<CLXTransferJob>& job) override;
    // No job runs or waits.
    bool IsIdle() const { return m_jobs->IsIdle(); }

    int SendFile(const std::string& localPath, const std::string& remoteName, std::uint8_t option,
                 int fileType, const std::shared_ptr<CLXProgressWindow>& progressWindow,
                 const std::string& description, int index, int count, std::uint32_t context,
                 unsigned connection = lumo::kAnyConnection) override;
    int FetchFile(const std::string& remoteName, const std::string& localPath, std::uint8_t option,
                  const std::shared_ptr<CLXProgressWindow>& progressWindow,
                  const std::string& description, int index, int count, std::uint32_t context,
                  unsigned connection = lumo::kAnyConnection) override;
    int CheckReader(CLXTransferJob& job) override;
    int LocalFileError() override { return m_localFileError.load(); }
    void FlushStatusCache() override;
    bool WaitForLink(const CLXTransferJob& job, std::chrono::milliseconds limit) override;

    // A system image handed over by the library, sent at once without a progress window.
    int SendFile(const SystemImageTransfer& transfer) override;
    std::string ResultName(int result) override;

    // The reader's "version/identifier" reply split at the first "/".
    EB_ERR_STATUS GetVersionAndId(std::string& version, std::string& identifier);
    // True when the reader reports the version "000.000...", which means it has no system.
    EB_ERR_STATUS HasBlankSystem(bool& blank);

    // On and off in pairs: the mode lasts while any part holds it. Returns the previous state.
    // The connect-state listener hears when the mode begins and when it ends, because the
    // windows show and check a connection differently while it lasts.
    int SetFirmwareMode(int on) override;
    bool IsFirmwareMode() const { return m_firmwareMode != 0; }

    // Called on the link's thread at every state change (WM_APP_CONNECT_STATE), and on the
    // thread that begins or ends firmware mode; it must only post a message.
    void SetConnectStateListener(std::function<void()> listener);
    // How many times the link has come up (connected or busy after neither): a window that
    // reads the same count twice has seen one connection, however many state changes it missed.
    unsigned ConnectionCount();
    // The connection that is up, with the reader's identifier as it gave it when the link came
    // up; number 0 while the link is not up.
    lumo::ReaderConnection CurrentReader();
    // Waits until the link has reported the connected state since the last Connect.
    bool WaitConnected(std::chrono::milliseconds timeout);
    // The last Connect could not open the port: until the next one, the link is not calling the
    // reader (the state before a Connect, and while one calls the reader, reads the same).
    bool LastConnectFailed() const { return m_connectFailed; }

    CLXSettingsStore& Settings() { return m_settings; }

protected:
    void OnConnect(EB_ERR_STATUS state) override;
    void OnProgress(CLumoConnectTransfer* transfer) override;
    // The jobs use the link, so they end first; then the reader is told that the link ends.
    void BeforeLinkStops() override;

private:
    int RunJob(CLXTransferJob& job);
    void NotifyConnectState();
    // The number of the connection a transfer is to run on, or 0 when it is not up now.
    unsigned ConnectionToUse(unsigned asked);
    // Why a transfer cannot run now: the link's state, or not connected when it is up on
    // another connection than the one asked for.
    int LinkStateOrNotConnected();
    // EB_ERR_CANT_ACCESS_LOCAL_FILE, keeping the system's reason for LocalFileError.
    int LocalFileFailed(int systemError);

    CLXSettingsStore m_settings;
    std::mutex m_connectMutex;
    std::condition_variable m_connectedChanged;
    bool m_connected = false;
    bool m_linkUp = false;
    unsigned m_connections = 0;
    std::string m_readerIdentifier;  // of the connection that is up
    std::function<void()> m_connectStateListener;
    std::atomic<int> m_firmwareMode{0};
    std::atomic<bool> m_connectFailed{false};
    std::atomic<int> m_localFileError{0};
    std::unique_ptr<CLXJobQueue> m_jobs;
};

// The single worker, made on first use. Every part of the program reaches the reader through it.
CLXTransferWorker* GetTransferWorker();
// Names the settings file for the worker; call before the first GetTransferWorker.
void UseTransferWorkerSettings(const std::string& settingsPath);
// Ends the worker at program exit: running jobs are cancelled and joined before the link goes.
void DestroyTransferWorker();

// The program's worker for the life of this object: names the settings file, makes the worker
// and ends it again. The program's main holds one for the whole run, lumoctl for one command.
class TransferWorkerOwner {
public:
    explicit TransferWorkerOwner(const std::string& settingsPath);
    ~TransferWorkerOwner();
    TransferWorkerOwner(const TransferWorkerOwner&) = delete;
    TransferWorkerOwner& operator=(const TransferWorkerOwner&) = delete;

    CLXTransferWorker& operator*() const { return *worker_; }
    CLXTransferWorker* operator->() const { return worker_; }

private:
    CLXTransferWorker* worker_;
};
