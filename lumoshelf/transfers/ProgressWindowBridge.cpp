/*
 * Forwards each worker report to the window as a posted application message through
 * AppMessageTarget, with the record copy or the file name carried as an owned payload.
 */
#include "transfers/ProgressWindowBridge.h"

#include "widgets/AppMessages.h"
#include "widgets/TextConversion.h"

// Returns what the post returns, so the worker learns when the window has detached and the copy
// was not delivered.
bool ProgressWindowBridge::PostTransferProgress(std::unique_ptr<CLXTransfer> copy) {
    return target_.post(WM_APP_TRANSFER_PROGRESS, 0, 0,
                        std::make_unique<TransferProgressPayload>(std::move(copy)));
}

void ProgressWindowBridge::PostJobEnded(EB_ERR_STATUS result) {
    target_.post(WM_APP_TRANSFER_JOB_ENDED, result);
}

void ProgressWindowBridge::PostRetrying(const std::string& file, int attempt, int attempts) {
    // The attempt and the attempts ride in the two message parameters, and the file name travels
    // as a converted text payload.
    target_.post(WM_APP_TRANSFER_RETRYING, attempt, attempts,
                 std::make_unique<TextPayload>(toQString(file)));
}
