/*
 * Turns the online code's events into app messages posted with TextPayload copies of their
 * strings. Events meant for the dialog go through PostToDialog, which falls back to the main
 * window. Progress goes to the dialog alone. It is thinned through an atomic timestamp, since it
 * is written on the request thread.
 */
#include "online/OnlineWindowEvents.h"

#include "widgets/AppMessageEvent.h"
#include "widgets/AppMessages.h"
#include "widgets/TextConversion.h"

namespace {

constexpr std::int64_t kProgressEveryMs = 100;

std::unique_ptr<AppMessagePayload> Text(const std::string& text, const std::string& caption = {}) {
    return std::make_unique<TextPayload>(toQString(text), toQString(caption));
}

// steady_clock does not jump when the wall clock is set, so the interval check stays right.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

OnlineWindowEvents::OnlineWindowEvents(std::shared_ptr<AppMessageTarget> mainWindow,
                                       std::shared_ptr<AppMessageTarget> onlineDialog)
    : mainWindow_(std::move(mainWindow)), onlineDialog_(std::move(onlineDialog)) {}

void OnlineWindowEvents::ShowMessage(const std::string& text) {
    mainWindow_->post(WM_APP_SHOW_ERROR, 0, 0, Text(text));
}

void OnlineWindowEvents::ShowError(const std::string& caption, const std::string& text) {
    // wParam 1 marks the stop-icon box on the same message that ShowMessage posts with 0.
    mainWindow_->post(WM_APP_SHOW_ERROR, 1, 0, Text(text, caption));
}

void OnlineWindowEvents::StatusText(const std::string& text) {
    mainWindow_->post(WM_APP_STATUS_TEXT, 0, 0, Text(text));
}

void OnlineWindowEvents::OnlineBegin() { mainWindow_->post(WM_APP_ONLINE_BEGIN); }

void OnlineWindowEvents::OnlineEnd() { mainWindow_->post(WM_APP_ONLINE_END); }

void OnlineWindowEvents::DownloadProgress(std::uint64_t bytes) {
    // A reply comes in pieces of a kilobyte: the dialog is told a few times a second.
    const std::int64_t now = NowMs();
    // The completion marker always passes. Otherwise a count 50 ms after the last one shown is
    // dropped, while one 120 ms after goes out.
    if (bytes != kReplyComplete && now - lastProgressMs_ < kProgressEveryMs) return;
    lastProgressMs_ = now;
    // Without an online dialog, progress is not shown at all.
    if (onlineDialog_)
        onlineDialog_->post(WM_APP_DOWNLOAD_PROGRESS, 0, static_cast<std::intptr_t>(bytes));
}

void OnlineWindowEvents::UpdateCount(int count) { PostToDialog(WM_APP_UPDATE_COUNT, count); }

void OnlineWindowEvents::UpdateFile(const std::string& path) {
    PostToDialog(WM_APP_UPDATE_FILE, 1, path);
}

void OnlineWindowEvents::AddTitle(const std::string& path) {
    mainWindow_->post(WM_APP_ADD_TITLE, 0, 0, Text(path));
}

void OnlineWindowEvents::OpenUrl(const std::string& url) { PostToDialog(WM_APP_OPEN_URL, 0, url); }

void OnlineWindowEvents::RequestEnded() {
    if (onlineDialog_) onlineDialog_->post(WM_APP_REQUEST_ENDED);
}

void OnlineWindowEvents::PostToDialog(unsigned message, std::intptr_t wParam,
                                      const std::string& text) {
    // With no dialog, or a post the dialog does not take, the event goes to the main window
    // instead.
    if (onlineDialog_ && onlineDialog_->post(message, wParam, 0, Text(text))) return;
    mainWindow_->post(message, wParam, 0, Text(text));
}
