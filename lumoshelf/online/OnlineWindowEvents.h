#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "online/OnlineEvents.h"

class AppMessageTarget;

// The online code's events as the windows receive them, posted with owned copies: what belongs to
// the online dialog goes to it while it is open (progress, try count, update files, pages), else
// to the main window; boxes, status texts, the activity indicator and titles go to the main
// window.
class OnlineWindowEvents : public COnlineEvents {
public:
    OnlineWindowEvents(std::shared_ptr<AppMessageTarget> mainWindow,
                       std::shared_ptr<AppMessageTarget> onlineDialog = {});

    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& caption, const std::string& text) override;
    void StatusText(const std::string& text) override;
    void OnlineBegin() override;
    void OnlineEnd() override;
    void DownloadProgress(std::uint64_t bytes) override;
    void UpdateCount(int count) override;
    void UpdateFile(const std::string& path) override;
    void AddTitle(const std::string& path) override;
    void OpenUrl(const std::string& url) override;
    // To the online dialog alone: its request is over.
    void RequestEnded() override;

private:
    void PostToDialog(unsigned message, std::intptr_t wParam, const std::string& text = {});

    std::shared_ptr<AppMessageTarget> mainWindow_;
    std::shared_ptr<AppMessageTarget> onlineDialog_;
    std::atomic<std::int64_t> lastProgressMs_{0};
};
