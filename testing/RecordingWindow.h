/*
 * Records what a transfer job posts to its progress window, for tests that run the job on another
 * thread. It keeps each progress report, each retry as "file attempt/attempts", and the end of the
 * job with its result. One mutex guards all the records, and one condition variable wakes
 * WaitEnded and WaitReports.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "transfers/LXTransfer.h"
#include "transfers/ProgressWindow.h"

// A progress window that keeps every report and the job's end, for tests on any thread. The
// reports it keeps do not hold the window, which would then hold itself.
class RecordingWindow : public CLXProgressWindow {
public:
    bool PostTransferProgress(std::unique_ptr<CLXTransfer> copy) override {
        // Rebuilds the report with nullptr in the place of the copy's own window, then assigns the
        // CLumoConnectTransfer base from the copy so that its link fields carry over.
        CLXTransfer report(copy->localName, copy->remoteName, copy->direction, copy->option,
                           copy->fileType, copy->context, nullptr, copy->Description(),
                           copy->FileIndex(), copy->FileCount());
        static_cast<CLumoConnectTransfer&>(report) = *copy;
        report.SetEbError(copy->EbError());
        std::lock_guard lock(mutex);
        reports.push_back(std::move(report));
        changed.notify_all();
        // Always accepts the post.
        return true;
    }
    void PostRetrying(const std::string& file, int attempt, int attempts) override {
        std::lock_guard lock(mutex);
        // For example, a second attempt out of three at "a.lx" is kept as "a.lx 2/3".
        retries.push_back(file + " " + std::to_string(attempt) + "/" + std::to_string(attempts));
    }
    void PostJobEnded(EB_ERR_STATUS result) override {
        std::lock_guard lock(mutex);
        ended = true;
        endResult = result;
        changed.notify_all();
    }
    bool WaitEnded(std::chrono::seconds timeout) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [this] { return ended; });
    }
    bool WaitReports(std::size_t count, std::chrono::seconds timeout) {
        std::unique_lock lock(mutex);
        // True once at least `count` reports have arrived, counting those already kept.
        return changed.wait_for(lock, timeout, [&] { return reports.size() >= count; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<CLXTransfer> reports;
    std::vector<std::string> retries;
    bool ended = false;
    EB_ERR_STATUS endResult = EB_ERR_SUCCESS;
};
