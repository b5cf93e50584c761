/*
 * Shows a credential dialog on the thread that owns this object and blocks the request thread
 * until the dialog is answered or the request is cancelled. AskCredentials queues a lambda to this
 * object's event loop. The lambda fills in a shared answer and signals it, while the caller polls
 * that answer.
 */
#include "online/WindowCredentials.h"

#include <QWidget>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "widgets/CredentialDialog.h"
#include "widgets/TextConversion.h"

namespace {

// The answer, shared between the dialog and the request thread; either may be gone first.
struct PendingAnswer {
    std::mutex mutex;
    std::condition_variable given;
    bool answered = false;
    bool accepted = false;
    std::string user, password;
};

}  // namespace

WindowCredentials::WindowCredentials(QWidget* parent) : QObject(parent), parent_(parent) {}

bool WindowCredentials::AskCredentials(bool proxy, const std::string& where, std::string& user,
                                       std::string& password, const std::atomic<bool>& cancelled) {
    // Both the lambda and this call hold the answer through shared ownership. A caller that
    // returns on cancel therefore leaves the answer alive for a dialog that is still open.
    auto pending = std::make_shared<PendingAnswer>();
    const QString place = toQString(where);
    QMetaObject::invokeMethod(
        this,
        [this, pending, proxy, place] {
            CredentialDialog dialog(
                place, parent_,
                proxy ? CredentialDialog::Asker::Proxy : CredentialDialog::Asker::Server);
            const bool accepted = dialog.exec() == QDialog::Accepted;
            std::lock_guard lock(pending->mutex);
            pending->accepted = accepted;
            pending->user = toBytes(dialog.user());
            pending->password = toBytes(dialog.password());
            pending->answered = true;
            pending->given.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(pending->mutex);
    // Wakes at least every 100 ms to check the cancel flag, because a cancelled request gets no
    // notify.
    while (!pending->answered) {
        if (cancelled) return false;
        pending->given.wait_for(lock, std::chrono::milliseconds(100));
    }
    if (!pending->accepted) return false;
    user = pending->user;
    password = pending->password;
    return true;
}
