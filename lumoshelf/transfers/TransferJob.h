#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CLXProgressWindow;

namespace lumo {

// One connection of the link to a reader: the link's count of connections when it came up (0
// for none), and the identifier the reader gave on it.
struct ReaderConnection {
    unsigned number = 0;
    std::string identifier;
};

}  // namespace lumo

// One job of the transfer worker with its own copy of its lists, so that a job started while
// another runs can neither change nor be changed by it, and its own cancel flag, which the job
// thread checks before each file and each package part.
class CLXTransferJob {
public:
    enum class Kind { Send, Fetch };

    static std::shared_ptr<CLXTransferJob> Send(std::vector<std::string> localPaths,
                                                std::uint8_t option,
                                                std::shared_ptr<CLXProgressWindow> window);
    static std::shared_ptr<CLXTransferJob> Fetch(std::vector<std::string> remoteNames,
                                                 std::vector<std::string> localPaths,
                                                 std::uint8_t option,
                                                 std::shared_ptr<CLXProgressWindow> window);

    Kind GetKind() const { return kind_; }
    // Send: the local paths. Fetch: the names on the reader.
    const std::vector<std::string>& Names() const { return names_; }
    // Fetch: the local path for each name, index for index.
    const std::vector<std::string>& LocalPaths() const { return localPaths_; }
    std::uint8_t Option() const { return option_; }
    const std::shared_ptr<CLXProgressWindow>& ProgressWindow() const { return window_; }
    // Sum of the sizes on disk of a send job's files, taken when the job was made; 0 for fetches.
    std::uint32_t Size() const { return size_; }

    // The number of files (of a fetch or send job) that have been transferred with success.
    std::size_t SucceededCount() const { return succeeded_; }
    void FileSucceeded() { ++succeeded_; }

    // The reader the job is for, and the connection to it that the job last used; a job made
    // without one is for the reader it first meets. Set before the job starts, then only by the
    // job thread.
    const lumo::ReaderConnection& Reader() const { return reader_; }
    void SetReader(lumo::ReaderConnection reader) { reader_ = std::move(reader); }

    // When a file on this computer could not be read or written and that ended the job: the
    // sentence that names it and the system's reason; empty otherwise. Set by the job thread
    // before the job's end is posted.
    std::string LocalFailure() const;
    void SetLocalFailure(std::string failure);

    void Cancel() { cancelled_ = true; }
    bool IsCancelled() const { return cancelled_; }

    CLXTransferJob(Kind kind, std::vector<std::string> names, std::vector<std::string> localPaths,
                   std::uint8_t option, std::shared_ptr<CLXProgressWindow> window);

private:
    Kind kind_;
    std::vector<std::string> names_;
    std::vector<std::string> localPaths_;
    std::uint8_t option_;
    std::shared_ptr<CLXProgressWindow> window_;
    std::uint32_t size_ = 0;
    lumo::ReaderConnection reader_;
    std::atomic<std::size_t> succeeded_{0};
    mutable std::mutex failureMutex_;
    std::string localFailure_;
    std::atomic<bool> cancelled_{false};
};
