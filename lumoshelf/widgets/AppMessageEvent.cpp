/*
 * Carries a numbered message, two integer parameters and an owned payload as a posted Qt event,
 * and lets threads post through a mutex-guarded window pointer that the window clears before it
 * goes.
 */
#include "widgets/AppMessageEvent.h"

#include <QCoreApplication>

AppMessageEvent::AppMessageEvent(unsigned message, std::intptr_t wParam, std::intptr_t lParam,
                                 std::unique_ptr<AppMessagePayload> payload)
    : QEvent(QEvent::Type(message)),
      wParam_(wParam),
      lParam_(lParam),
      payload_(std::move(payload)) {}

void postAppMessage(QObject* window, unsigned message, std::intptr_t wParam, std::intptr_t lParam,
                    std::unique_ptr<AppMessagePayload> payload) {
    // postEvent takes ownership of the event, and with it the payload.
    QCoreApplication::postEvent(window,
                                new AppMessageEvent(message, wParam, lParam, std::move(payload)));
}

bool AppMessageTarget::post(unsigned message, std::intptr_t wParam, std::intptr_t lParam,
                            std::unique_ptr<AppMessagePayload> payload) {
    // Holding the lock through the post keeps detach() from clearing the window between the check
    // and the post.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!window_) return false;
    postAppMessage(window_, message, wParam, lParam, std::move(payload));
    return true;
}

void AppMessageTarget::detach() {
    const std::lock_guard<std::mutex> lock(mutex_);
    window_ = nullptr;
}
