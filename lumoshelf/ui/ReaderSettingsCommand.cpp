/*
 * Keeps the Reader Settings action enabled only while the reader is ready and no send runs. open
 * builds the settings sheet and, when it is accepted with a non-empty list, marks a send as
 * running and starts a progress-dialog job. When WM_APP_TRANSFER_DONE reaches event(), the send
 * flag is cleared.
 */
#include "ui/ReaderSettingsCommand.h"

#include <QAction>
#include <QEvent>

#include "settings/LXConfigSheet.h"
#include "settings/ReaderSettingsSheet.h"
#include "transfers/LXProgressDlg.h"
#include "transfers/TransferWorker.h"
#include "ui/ReaderWindowLink.h"
#include "widgets/AppMessages.h"

ReaderSettingsCommand::ReaderSettingsCommand(ReaderWindowLink& link, CLXTransferWorker& worker,
                                             QAction& action, QWidget& window, UserPrompts& prompts)
    : link_(link),
      worker_(worker),
      action_(action),
      window_(&window),
      prompts_(prompts),
      readerReady_(link.isReaderReady()) {
    connect(&action_, &QAction::triggered, this, &ReaderSettingsCommand::open);
    connect(&link_, &ReaderWindowLink::readerReadyChanged, this, [this](bool ready) {
        readerReady_ = ready;
        updateAction();
    });
    updateAction();
}

void ReaderSettingsCommand::open() {
    // window_ is a QPointer; it is checked again after exec because the window can be gone once
    // the modal sheet returns.
    if (!window_ || !readerReady_ || sending_) return;
    std::vector<std::string> sendList;
    const auto sheet = BuildReaderSettingsSheet(worker_, sendList, prompts_, window_.data());
    if (sheet->exec() != QDialog::Accepted || sendList.empty() || !window_) return;
    sending_ = true;
    updateAction();
    auto* progress = new CLXProgressDlg(window_.data(), worker_, prompts_);
    // This object is passed to the job; the done event handled in event() is what ends sending_.
    progress->StartSendJob(std::move(sendList), this);
}

bool ReaderSettingsCommand::event(QEvent* event) {
    // The event is consumed here; every other event goes to QObject.
    if (static_cast<unsigned>(event->type()) == WM_APP_TRANSFER_DONE) {
        sending_ = false;
        updateAction();
        return true;
    }
    return QObject::event(event);
}

void ReaderSettingsCommand::updateAction() { action_.setEnabled(readerReady_ && !sending_); }
