// lumoctl online update: the software update with the connected reader, as the update dialog
// runs it, printing its log and progress.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>

#include "library/SettingsStore.h"
#include "library/StartupSettings.h"
#include "library/Translation.h"
#include "lumoctl/CommandRegistry.h"
#include "lumoctl/ConnectedWorker.h"
#include "lumoctl/ConsoleOnline.h"
#include "online/OnlineEvents.h"
#include "online/SoftwareUpdate.h"
#include "transfers/LXTransfer.h"
#include "transfers/ProgressWindow.h"
#include "transfers/ResultText.h"
#include "transfers/TransferJob.h"

namespace lumoctl {

using lumo::Fill;
using lumo::Tr;
using lumo::TrN;
namespace {

using Clock = std::chrono::steady_clock;
// How long PostJobEnded waits for the link to come back after a package was sent without error,
// before it tells the update the send is done.
constexpr auto kReconnectWait = std::chrono::seconds(20);

// Runs the update on the command's thread: every event of the request thread and of the send job
// is queued and handled here, as the dialog handles its posted messages.
class ConsoleUpdate : public COnlineEvents,
                      public CSoftwareUpdate::Runner,
                      public CLXProgressWindow,
                      public std::enable_shared_from_this<ConsoleUpdate> {
public:
    // credentials_ is declared before update_, so it is already built when update_ receives its
    // address; this object is handed to update_ twice, once for each of the two interfaces it
    // serves.
    ConsoleUpdate(CLXTransferWorker& worker, const CredentialOptions& server,
                  const CredentialOptions& proxy)
        : worker_(worker),
          credentials_(server, proxy),
          update_(worker.Settings(), *this, &credentials_, *this, ProductVersion()) {}

    // Firmware mode 1 holds only while the loop runs: on either result the update is cancelled
    // first and then the worker's previous mode is put back.
    int Run() {
        const int previousMode = worker_.SetFirmwareMode(1);
        const int result = Loop();
        update_.Cancel();
        worker_.SetFirmwareMode(previousMode);
        return result;
    }

    // COnlineEvents, on the request thread.
    void ShowMessage(const std::string& text) override {
        // Handlers called on the request thread only queue a closure, so flags such as
        // shownMessage_ and failed_ are read and written on the command's thread alone and need no
        // lock.
        Queue([this, text] {
            std::cout << Fill(Tr("message: %1"), {text}) << '\n';
            shownMessage_ = true;
        });
    }
    // The caption and text are dropped here; only failed_ is set, and Loop returns 1 once nothing
    // more is queued or running.
    void ShowError(const std::string&, const std::string&) override {
        Queue([this] { failed_ = true; });
    }
    void StatusText(const std::string& text) override {
        Queue([text] { std::cout << text << '\n'; });
    }
    void OnlineBegin() override {}
    void OnlineEnd() override {}
    void DownloadProgress(std::uint64_t bytes) override {
        Queue([this, bytes] { ShowDownloaded(bytes); });
    }
    void UpdateCount(int count) override {
        Queue([this, count] { update_.OnCount(count); });
    }
    void UpdateFile(const std::string& path) override {
        Queue([this, path] { update_.OnFile(path); });
    }
    void AddTitle(const std::string& path) override {
        Queue([path] { std::cout << Fill(Tr("title: %1"), {path}) << '\n'; });
    }
    void OpenUrl(const std::string& url) override {
        Queue([this, url] {
            update_.OnUrl();
            std::cout << Fill(Tr("url: %1"), {url}) << '\n';
        });
    }

    // CSoftwareUpdate::Runner, on the command's thread.
    void AppendLog(const std::string& text) override {
        // Each "\r\n" becomes "\n", so "a\r\nb\r\n" prints as "a\nb\n"; a newline is added only
        // when the text lacks a final one, and the flush shows the log at once.
        std::string line = text;
        for (std::size_t at; (at = line.find("\r\n")) != std::string::npos;)
            line.replace(at, 2, "\n");
        std::cout << line << (line.ends_with('\n') ? "" : "\n") << std::flush;
    }
    std::optional<ReaderDescription> Reader() override { return DescribeReader(worker_); }
    // sending_ is set before the job starts so that Loop does not take an empty queue for the end
    // of the update; shared_from_this requires this object to be owned by a shared_ptr, as
    // RunUpdate's make_shared does, or it throws std::bad_weak_ptr.
    void SendToReader(const std::string& path) override {
        sending_ = true;
        sent_ = worker_.StartSend({path}, 1, shared_from_this());
    }
    // Step is not called here directly: it runs later, as a queued event, after the events already
    // waiting.
    void ScheduleStep() override {
        Queue([this] { update_.Step(); });
    }

    // CLXProgressWindow, on the link's and the job's threads.
    bool PostTransferProgress(std::unique_ptr<CLXTransfer> copy) override {
        // total and done are copied out before queueing, so the closure does not keep the transfer
        // copy, which is freed when this call returns.
        const int total = copy->total;
        const int done = copy->done;
        Queue([this, total, done] { ShowSent(total, done); });
        return true;
    }
    void PostRetrying(const std::string& file, int attempt, int attempts) override {
        Queue([file, attempt, attempts] {
            std::cout << Fill(Tr("the line failed: retrying %1 once the reader is back (attempt "
                                 "%2 of %3)"),
                              {file, std::to_string(attempt), std::to_string(attempts)})
                      << '\n';
        });
    }
    void PostJobEnded(EB_ERR_STATUS result) override {
        Queue([this, result] {
            sending_ = false;
            // The job holds this window: letting go of it here ends the cycle.
            const std::shared_ptr<CLXTransferJob> sent = std::move(sent_);
            if (result != EB_ERR_SUCCESS) {
                // When no job was held, the failure text stays empty and nothing is appended to
                // the line.
                const std::string failure = sent ? sent->LocalFailure() : std::string();
                std::cout << Fill(Tr("sending failed: %1"), {lumo::ResultText(result)})
                          << (failure.empty() ? "" : " " + failure) << '\n';
            } else {
                // The reader runs its new software now: the link is opened afresh so that the
                // next request tells the server the version it reports.
                worker_.Disconnect();
                // The link is reopened with no arguments and given at most kReconnectWait;
                // OnSendDone(true) follows whether or not it came back within that time.
                worker_.Connect(nullptr, 0);
                worker_.WaitConnected(kReconnectWait);
            }
            update_.OnSendDone(result == EB_ERR_SUCCESS);
        });
    }

private:
    // One event runs per pass, outside the lock: handlers call Queue, which takes the same
    // non-recursive mutex, so running them under the lock would deadlock. The 200 ms wait lets the
    // idle checks below run even when no thread posts anything.
    int Loop() {
        if (!update_.Begin()) return 1;
        for (;;) {
            std::function<void()> event;
            {
                std::unique_lock lock(mutex_);
                changed_.wait_for(lock, std::chrono::milliseconds(200),
                                  [this] { return !events_.empty(); });
                if (!events_.empty()) {
                    event = std::move(events_.front());
                    events_.pop_front();
                }
            }
            if (event) {
                event();
                continue;
            }
            // Nothing queued: is anything still to come?
            if (update_.IsRequestRunning() || sending_) continue;
            // A reported error or a stop is checked before Finished, so either one makes the
            // result 1 even if the update also counts as finished.
            if (failed_ || update_.Stopped()) return 1;
            if (update_.Finished()) return 0;
            // The last reply named neither software nor a page.
            if (!shownMessage_)
                std::cout << Tr("the server's reply named neither software nor a page") << '\n';
            return 1;
        }
    }

    // Called from any thread; notify_one wakes Loop's wait_for early instead of letting it wait
    // out its 200 ms.
    void Queue(std::function<void()> event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        changed_.notify_one();
    }

    // kReplyComplete marks the end of a reply: the last count is printed with "Done", and
    // lastShown_ is reset so that the next progress line prints at once. Other counts are stored
    // but printed at most once a second, so updates arriving 0.2 s and 0.5 s after a printed line
    // are only remembered.
    void ShowDownloaded(std::uint64_t bytes) {
        if (bytes == COnlineEvents::kReplyComplete) {
            std::cout << Fill(TrN("Downloaded %1 byte: Done", "Downloaded %1 bytes: Done",
                                  lastDownloaded_),
                              {std::to_string(lastDownloaded_)})
                      << '\n';
            lastShown_ = {};
            return;
        }
        lastDownloaded_ = bytes;
        if (Clock::now() - lastShown_ < std::chrono::seconds(1)) return;
        lastShown_ = Clock::now();
        std::cout << Fill(TrN("Downloaded %1 byte", "Downloaded %1 bytes", bytes),
                          {std::to_string(bytes)})
                  << '\n';
    }

    void ShowSent(int total, int done) {
        // The final line, where done reaches total, always prints; earlier ones share the
        // one-second limit and the lastShown_ stamp with the download lines. The plural form
        // follows total, not done.
        if (done < total && Clock::now() - lastShown_ < std::chrono::seconds(1)) return;
        lastShown_ = Clock::now();
        std::cout << Fill(TrN("sent %1 of %2 byte", "sent %1 of %2 bytes",
                              static_cast<unsigned long>(total)),
                          {std::to_string(done), std::to_string(total)})
                  << '\n';
    }

    CLXTransferWorker& worker_;
    ConsoleCredentials credentials_;
    CSoftwareUpdate update_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> events_;
    // True from SendToReader until the job's end is handled, which keeps Loop waiting.
    bool sending_ = false;
    std::shared_ptr<CLXTransferJob> sent_;  // the package being sent
    bool failed_ = false;
    bool shownMessage_ = false;
    std::uint64_t lastDownloaded_ = 0;
    // The default time point lies far in the past, so the first progress line always prints.
    Clock::time_point lastShown_{};
};

struct UpdateOptions {
    CredentialOptions server, proxy;
};

// make_shared is needed because SendToReader calls shared_from_this; a nonzero result from Run
// becomes the command's failure.
void RunUpdate(const GlobalOptions& global, const UpdateOptions& options) {
    ConnectedWorker worker(global);
    WriteStartupDefaults(worker->Settings());
    auto update = std::make_shared<ConsoleUpdate>(*worker, options.server, options.proxy);
    if (update->Run() != 0)
        throw CommandFailure{Tr("the software update did not end with the server's page")};
}

void AddOnlineUpdateCommand(CLI::App& app, const GlobalOptions& global) {
    CLI::App& online = FindOrAddGroup(app, "online", "The maker's web server");
    // The options live in a shared_ptr captured by the callback, so they outlive this function;
    // global is captured by reference and must outlive the app.
    auto options = std::make_shared<UpdateOptions>();
    CLI::App* update = online.add_subcommand(
        "update",
        "Update the connected reader's software from the server, as Software Update does");
    AddServerCredentialOptions(*update, options->server);
    AddProxyCredentialOptions(*update, options->proxy);
    update->callback([&global, options] {
        // Passwords are read from standard input before any connection or request is made.
        ReadPasswordsFromStdin(options->server, &options->proxy);
        RunUpdate(global, *options);
    });
}

// Registering at static initialisation adds the command without any call from elsewhere.
const CommandRegistration registration(AddOnlineUpdateCommand);

}  // namespace
}  // namespace lumoctl
