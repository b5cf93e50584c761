#include "widgets/ModalQueue.h"

#include <QApplication>
#include <QWidget>

namespace {

// How often the queue looks again while a box or dialog holds its actions back.
constexpr int kRecheckMs = 100;

}  // namespace

ModalQueue::ModalQueue() {
    recheck_.setSingleShot(true);
    recheck_.setInterval(kRecheckMs);
    connect(&recheck_, &QTimer::timeout, this, &ModalQueue::runNext);
}

void ModalQueue::post(QWidget* over, std::function<void()> action) {
    waiting_.push_back({over, std::move(action)});
    if (runScheduled_) return;
    runScheduled_ = true;
    QMetaObject::invokeMethod(this, &ModalQueue::runNext, Qt::QueuedConnection);
}

bool ModalQueue::mayRun(const Waiting& waiting, const QWidget* topModal) {
    if (!topModal) return true;
    return waiting.over && waiting.over->window() == topModal;
}

void ModalQueue::runNext() {
    runScheduled_ = false;
    const QWidget* topModal = QApplication::activeModalWidget();
    for (auto next = waiting_.begin(); next != waiting_.end(); ++next) {
        if (!mayRun(*next, topModal)) continue;
        const std::function<void()> action = std::move(next->action);
        waiting_.erase(next);
        // The action may open a box with its own event loop, in which this queue runs again for
        // actions that belong to that box; the next action is looked at once this one is over.
        if (!waiting_.empty()) {
            runScheduled_ = true;
            QMetaObject::invokeMethod(this, &ModalQueue::runNext, Qt::QueuedConnection);
        }
        action();
        return;
    }
    if (!waiting_.empty()) recheck_.start();
}
