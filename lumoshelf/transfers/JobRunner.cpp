#include "transfers/JobRunner.h"

#include <cerrno>
#include <filesystem>

#include "library/FileUtil.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "lumolink/EbErrStatus.h"
#include "lumolink/platform/PrivateTempDir.h"
#include "transfers/EditionCopy.h"
#include "transfers/LXTransfer.h"
#include "transfers/ProgressWindow.h"
#include "transfers/ReaderPackage.h"
#include "transfers/SendDescription.h"
#include "transfers/SendFileKind.h"
#include "transfers/TransferErrorText.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

constexpr int kSuccess = 0;
constexpr int kCantAccessLocalFile = 7;
constexpr int kOperationCancelled = 17;
constexpr int kMostAttempts = 3;
constexpr std::chrono::seconds kLinkComeBack{60};

// Failures of the line, which the reader coming back answers.
bool IsLineFailure(int result) {
    return result == EB_ERR_TIMEOUT || result == EB_ERR_STATUS_NOT_CONNECTED ||
           result == EB_ERR_STATUS_CONNECTED_BUSY || result == EB_ERR_PROTOCOL;
}

// Passes one attempt's reports on to the job's window, except the failure of an attempt that
// will be made again: the window must not take it for the end of the job.
class AttemptWindow : public CLXProgressWindow {
public:
    AttemptWindow(std::shared_ptr<CLXProgressWindow> window, bool lastAttempt)
        : window_(std::move(window)), lastAttempt_(lastAttempt) {}

    bool PostTransferProgress(std::unique_ptr<CLXTransfer> copy) override {
        if (!lastAttempt_ && IsLineFailure(copy->EbError())) return true;
        return window_->PostTransferProgress(std::move(copy));
    }
    void PostJobEnded(EB_ERR_STATUS result) override { window_->PostJobEnded(result); }
    void PostRetrying(const std::string& file, int attempt, int attempts) override {
        window_->PostRetrying(file, attempt, attempts);
    }

private:
    std::shared_ptr<CLXProgressWindow> window_;
    bool lastAttempt_;
};

// Ends the job's work on a file of this computer that could not be read or written: the job
// keeps the file's name and the system's reason (errno as the failed call left it).
int LocalFileFailed(CLXTransferJob& job, const std::string& path, int systemError) {
    job.SetLocalFailure(LocalFileFailure(path, systemError));
    return kCantAccessLocalFile;
}

// A step on a file of this computer that returns 0 or kCantAccessLocalFile with errno set.
template <typename Step>
bool LocalStep(CLXTransferJob& job, const std::string& path, Step step) {
    errno = 0;
    if (step() == 0) return true;
    LocalFileFailed(job, path, errno);
    return false;
}

// Runs one file's transfer, and runs it again from its beginning when the line failed it and
// the link comes back, at most kMostAttempts times in all; each attempt first makes sure that
// the reader connected is still the job's. transfer gets the window for its reports. A failure
// of the file here (localPath) leaves the link's reason with the job, unless a step before
// the link's transfer left its own.
template <typename Transfer>
int WithRetries(CLXJobLink& link, CLXTransferJob& job, const std::string& file,
                const std::string& localPath, Transfer transfer) {
    for (int attempt = 1;; ++attempt) {
        const bool last = attempt == kMostAttempts;
        const std::shared_ptr<CLXProgressWindow> window =
            job.ProgressWindow() ? std::make_shared<AttemptWindow>(job.ProgressWindow(), last)
                                 : nullptr;
        int result = link.CheckReader(job);
        if (result == kSuccess) result = transfer(window);
        if ((result == kCantAccessLocalFile || result == EB_ERR_EOF_ON_SEND) &&
            job.LocalFailure().empty())
            LocalFileFailed(job, localPath, link.LocalFileError());
        if (result == kSuccess || last || !IsLineFailure(result)) return result;
        if (job.IsCancelled()) return kOperationCancelled;
        if (job.ProgressWindow())
            job.ProgressWindow()->PostRetrying(file, attempt + 1, kMostAttempts);
        // A reader that does not come back is what ended the job, whatever the line did last.
        if (!link.WaitForLink(job, kLinkComeBack))
            return job.IsCancelled() ? kOperationCancelled : EB_ERR_STATUS_NOT_CONNECTED;
    }
}

// Removes a temporary file when it goes out of scope.
struct TempFileGuard {
    fs::path path;
    ~TempFileGuard() {
        std::error_code ignored;
        if (!path.empty()) fs::remove(path, ignored);
    }
};

// Firmware mode is on while a package is sent, and off again however the package ends.
class FirmwareModeScope {
public:
    explicit FirmwareModeScope(CLXJobLink& link) : link_(link) { link_.SetFirmwareMode(1); }
    ~FirmwareModeScope() { link_.SetFirmwareMode(0); }
    FirmwareModeScope(const FirmwareModeScope&) = delete;
    FirmwareModeScope& operator=(const FirmwareModeScope&) = delete;

private:
    CLXJobLink& link_;
};

std::string RemoteNameOf(const std::string& localPath) {
    return fs::path(localPath).filename().string();
}

// The parts are numbered among those that are sent, so that the last one sent completes the
// job for the progress dialog.
int SendReaderPackage(CLXJobLink& link, CLXTransferJob& job, const std::string& path,
                      const std::shared_ptr<CLXProgressWindow>& window) {
    FirmwareModeScope firmwareMode(link);
    ReaderPackage package;
    if (!LocalStep(job, path, [&] { return package.Open(path); })) return kCantAccessLocalFile;
    const std::vector<PackagePart> parts = package.PartsToSend();
    const int count = static_cast<int>(parts.size());
    for (int index = 0; index < count; ++index) {
        if (job.IsCancelled()) return kOperationCancelled;
        const PackagePart& part = parts[index];
        int fileType = 0;
        if (!LocalStep(job, path, [&] { return package.ReadPartFileType(part, fileType); }))
            return kCantAccessLocalFile;
        const fs::path& folder = lumolink::PrivateTempDir();
        if (folder.empty()) return LocalFileFailed(job, path, ENOENT);
        TempFileGuard partFile{folder / part.name};
        if (!LocalStep(job, partFile.path.string(),
                       [&] { return package.WritePart(part, partFile.path); }))
            return kCantAccessLocalFile;
        const int result =
            link.SendFile(partFile.path.string(), part.name, job.Option(), fileType, window,
                          "Firmware", index, count, kContextSentFile, job.Reader().number);
        if (IsLocalFileError(result))
            job.SetLocalFailure(LocalFileFailure(partFile.path.string(), link.LocalFileError()));
        if (result != kSuccess) return result;
    }
    return kSuccess;
}

int SendEditionCopy(CLXJobLink& link, CLXTransferJob& job, const std::string& path,
                    std::uint32_t editionLength, const std::string& description, int index,
                    int count, const std::shared_ptr<CLXProgressWindow>& window) {
    const fs::path& folder = lumolink::PrivateTempDir();
    if (folder.empty()) return LocalFileFailed(job, path, ENOENT);
    TempFileGuard copy;
    if (!LocalStep(job, path,
                   [&] { return MakeEditionSendCopy(path, editionLength, folder, copy.path); }))
        return kCantAccessLocalFile;
    return link.SendFile(copy.path.string(), RemoteNameOf(path), job.Option(), 0, window,
                         description, index, count, kContextSentFile, job.Reader().number);
}

int SendOneFile(CLXJobLink& link, CLXTransferJob& job, int index,
                const std::shared_ptr<CLXProgressWindow>& window) {
    const std::string& path = job.Names()[index];
    const int count = static_cast<int>(job.Names().size());
    std::string description;
    if (!LocalStep(job, path, [&] { return DescribeSendFile(path, description); }))
        return kCantAccessLocalFile;
    SendFileHead head;
    if (!LocalStep(job, path, [&] { return ReadSendFileHead(path, head); }))
        return kCantAccessLocalFile;
    switch (head.kind) {
        case SendFileKind::ReaderPackage:
            return SendReaderPackage(link, job, path, window);
        case SendFileKind::Edition:
            return SendEditionCopy(link, job, path, head.editionLength, description, index, count,
                                   window);
        case SendFileKind::SystemImage:
        case SendFileKind::Other:
            break;
    }
    return link.SendFile(path, RemoteNameOf(path), job.Option(), 0, window, description, index,
                         count, kContextSentFile, job.Reader().number);
}

}  // namespace

int RunSendJob(CLXJobLink& link, CLXTransferJob& job) {
    int result = kSuccess;
    try {
        for (std::size_t i = 0; i < job.Names().size() && result == kSuccess; ++i) {
            const int index = static_cast<int>(i);
            result = job.IsCancelled()
                         ? kOperationCancelled
                         : WithRetries(link, job, RemoteNameOf(job.Names()[i]), job.Names()[i],
                                       [&](const std::shared_ptr<CLXProgressWindow>& window) {
                                           return SendOneFile(link, job, index, window);
                                       });
            if (result == kSuccess) job.FileSucceeded();
        }
    } catch (const fs::filesystem_error& error) {
        result = LocalFileFailed(job, error.path1().string(), error.code().value());
    }
    link.FlushStatusCache();
    return result;
}

// A fetch job brings markups, and editions copied home: these are shown by their file name.
int RunFetchJob(CLXJobLink& link, CLXTransferJob& job) {
    const std::string markups = LXString(ids::kMarkups);
    const int count = static_cast<int>(job.Names().size());
    for (int i = 0; i < count; ++i) {
        if (job.IsCancelled()) return kOperationCancelled;
        const std::string& name = job.Names()[i];
        const std::string description = LowerExtension(name) == ".lx" ? name : markups;
        const int result =
            WithRetries(link, job, job.Names()[i], job.LocalPaths()[i],
                        [&](const std::shared_ptr<CLXProgressWindow>& window) {
                            return link.FetchFile(job.Names()[i], job.LocalPaths()[i], job.Option(),
                                                  window, description, i, count,
                                                  kContextFetchedMarkup, job.Reader().number);
                        });
        if (result != kSuccess) return result;
        job.FileSucceeded();
    }
    return kSuccess;
}

}  // namespace lumo
