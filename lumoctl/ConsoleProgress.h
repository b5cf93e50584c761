/*
 * Turns the transfer worker's progress callbacks into console lines and lets the calling thread
 * block until the job ends. PostTransferProgress and PostRetrying print lines, while PostJobEnded
 * stores the result and wakes Wait. One mutex guards both the output and the end state, so lines
 * from different threads never interleave and Wait reads a result written before ended_ was set.
 * Wait may be called before or after PostJobEnded; its predicate covers either order.
 */
#pragma once

#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "library/Translation.h"
#include "transfers/LXTransfer.h"
#include "transfers/ProgressWindow.h"

namespace lumoctl {

// Prints one line per file as it ends, and waits for the job's end.
class ConsoleProgress : public CLXProgressWindow {
public:
    // Files still running or ended with an error print nothing. FileIndex counts from zero, so the
    // third of five files prints as "file 3 of 5". The byte count picks the singular or plural
    // form.
    bool PostTransferProgress(std::unique_ptr<CLXTransfer> copy) override {
        if (!copy->HasEnded() || copy->EbError() != EB_ERR_SUCCESS) return true;
        std::lock_guard lock(mutex_);
        const std::string index = std::to_string(copy->FileIndex() + 1);
        const std::string count = std::to_string(copy->FileCount());
        const std::string bytes = std::to_string(copy->done);
        const auto done = static_cast<unsigned long>(copy->done);
        std::cout << (copy->Description().empty()
                          ? lumo::Fill(lumo::TrN("file %1 of %2: %3, %4 byte",
                                                 "file %1 of %2: %3, %4 bytes", done),
                                       {index, count, copy->remoteName, bytes})
                          : lumo::Fill(
                                lumo::TrN("file %1 of %2: %3 (%4), %5 byte",
                                          "file %1 of %2: %3 (%4), %5 bytes", done),
                                {index, count, copy->remoteName, copy->Description(), bytes}))
                  << '\n';
        return true;
    }
    void PostRetrying(const std::string& file, int attempt, int attempts) override {
        std::lock_guard lock(mutex_);
        std::cout << lumo::Fill(lumo::Tr("the line failed: retrying %1 once the reader is back "
                                         "(attempt %2 of %3)"),
                                {file, std::to_string(attempt), std::to_string(attempts)})
                  << '\n';
    }
    // Setting ended_ under the same lock that Wait holds, before notify_all, keeps Wait from
    // missing the wakeup.
    void PostJobEnded(EB_ERR_STATUS result) override {
        std::lock_guard lock(mutex_);
        result_ = result;
        ended_ = true;
        changed_.notify_all();
    }
    // Returns at once if the job has already ended. Otherwise it sleeps until PostJobEnded, then
    // returns the status that call stored.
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
