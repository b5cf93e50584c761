/*
 * Each COnlineEvents callback is kept as one text line beginning with its kind, such as "status: "
 * or "url: ", in a vector behind a mutex, so the online code can report from its own thread while
 * a test reads. Tests compare the whole sequence or one kind of line.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "online/OnlineEvents.h"

// Records what the online code reports, from whichever thread it comes.
class RecordingEvents : public COnlineEvents {
public:
    void ShowMessage(const std::string& text) override { Add("message: " + text); }
    void ShowError(const std::string& caption, const std::string& text) override {
        Add("error: " + caption + ": " + text);
    }
    void StatusText(const std::string& text) override { Add("status: " + text); }
    void OnlineBegin() override { Add("begin"); }
    void OnlineEnd() override { Add("end"); }
    // Only the completion marker is recorded, so byte counts do not clutter the sequences tests
    // compare.
    void DownloadProgress(std::uint64_t bytes) override {
        if (bytes == kReplyComplete) Add("complete");
    }
    void UpdateCount(int count) override { Add("count: " + std::to_string(count)); }
    void UpdateFile(const std::string& path) override { Add("file: " + path); }
    void AddTitle(const std::string& path) override { Add("title: " + path); }
    void OpenUrl(const std::string& url) override { Add("url: " + url); }

    void Clear() {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }
    std::vector<std::string> Seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // The events that start with prefix, without it.
    std::vector<std::string> Seen(const std::string& prefix) const {
        std::vector<std::string> found;
        // Works on a copy taken under the lock, so filtering runs without holding it.
        for (const std::string& event : Seen())
            if (event.starts_with(prefix)) found.push_back(event.substr(prefix.size()));
        return found;
    }

private:
    void Add(const std::string& event) {
        std::lock_guard lock(mutex_);
        seen_.push_back(event);
    }

    mutable std::mutex mutex_;
    std::vector<std::string> seen_;
};
