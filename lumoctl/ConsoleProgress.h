#pragma once

#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "transfers/LXTransfer.h"
#include "transfers/ProgressWindow.h"

namespace lumoctl {

// Prints one line per file as it ends, and waits for the job's end.
class ConsoleProgress : public CLXProgressWindow {
public:
    bool PostTransferProgress(std::unique_ptr<CLXTransfer> copy) override {
        if (!copy->HasEnded() || copy->EbError() != EB_ERR_SUCCESS) return true;
        std::lock_guard lock(mutex_);
        std::cout << "file " << copy->FileIndex() + 1 << " of " << copy->FileCount() << ": "
                  << copy->remoteName;
        if (!copy->Description().empty()) std::cout << " (" << copy->Description() << ")";
        std::cout << ", " << copy->done << " bytes\n";
        return true;
    }
    void PostRetrying(const std::string& file, int attempt, int attempts) override {
        std::lock_guard lock(mutex_);
        std::cout << "the line failed: retrying " << file << " once the reader is back (attempt "
                  << attempt << " of " << attempts << ")\n";
    }
    void PostJobEnded(EB_ERR_STATUS result) override {
        std::lock_guard lock(mutex_);
        result_ = result;
        ended_ = true;
        changed_.notify_all();
    }
    EB_ERR_STATUS Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ended_; });
        return result_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    EB_ERR_STATUS result_ = EB_ERR_SUCCESS;
};

}  // namespace lumoctl
