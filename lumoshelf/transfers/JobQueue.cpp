/*
 * Runs transfer jobs one at a time on a worker thread that the constructor starts, while other
 * threads add and cancel jobs. All shared state is guarded by one mutex and signalled through
 * changed_. The loop takes jobs in arrival order, runs each without the lock and reports it
 * through finished_.
 */
#include "transfers/JobQueue.h"

namespace {
constexpr int kGeneralError = 14;
constexpr int kOperationCancelled = 17;
}  // namespace

CLXJobQueue::CLXJobQueue(Runner runner, Finished finished, StopRunning stopRunning)
    : runner_(std::move(runner)),
      finished_(std::move(finished)),
      stopRunning_(std::move(stopRunning)),
      thread_([this] { Loop(); }) {}

CLXJobQueue::~CLXJobQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Cancelling under the same lock that sets stopping_ leaves no job in between that escapes
        // both.
        for (const auto& job : waiting_) job->Cancel();
        if (running_) running_->Cancel();
    }
    changed_.notify_all();
    // Repeat the stop until the job thread has left the job: a stop that arrives between two
    // files finds no transfer to end, and the cancel flag alone then ends the job.
    while (true) {
        std::unique_lock lock(mutex_);
        if (!running_ && waiting_.empty()) break;
        // stopRunning_ runs with the mutex held, again on each pass, about every 50 ms, while a
        // job still runs.
        if (running_) stopRunning_();
        changed_.wait_for(lock, std::chrono::milliseconds(50),
                          [this] { return !running_ && waiting_.empty(); });
    }
    thread_.join();
}

void CLXJobQueue::Enqueue(std::shared_ptr<CLXTransferJob> job) {
    {
        std::lock_guard lock(mutex_);
        // A job added during shutdown is still queued but already cancelled, so the loop reports
        // it without running it.
        if (stopping_) job->Cancel();
        waiting_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void CLXJobQueue::Cancel(const std::shared_ptr<CLXTransferJob>& job) {
    job->Cancel();
    std::lock_guard lock(mutex_);
    if (running_ == job) stopRunning_();
}

std::shared_ptr<CLXTransferJob> CLXJobQueue::Running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void CLXJobQueue::WaitIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !running_ && waiting_.empty(); });
}

bool CLXJobQueue::IsIdle() const {
    std::lock_guard lock(mutex_);
    return !running_ && waiting_.empty();
}

void CLXJobQueue::Loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        // The loop ends only when it is stopping and the queue is empty, so jobs that are waiting
        // at shutdown are still taken and reported as cancelled.
        if (waiting_.empty()) return;
        running_ = std::move(waiting_.front());
        waiting_.pop_front();
        CLXTransferJob& job = *running_;
        // The lock is released while the job runs, so Enqueue, Cancel and Running are not held up.
        lock.unlock();
        // A runner that throws leaves this value, so the job is reported as a general error.
        int result = kGeneralError;
        try {
            result = job.IsCancelled() ? kOperationCancelled : runner_(job);
        } catch (...) {
            // Nothing leaves the job thread: a job that met the unexpected failed.
        }
        try {
            finished_(job, result);
        } catch (...) {
        }
        lock.lock();
        // running_ is cleared only after finished_ returns, so Running and IsIdle still see the
        // job while it is reported.
        running_.reset();
        changed_.notify_all();
    }
}
