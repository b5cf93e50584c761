/*
 * Turns a job's result code into the caption and text the user is shown, adding the sentence about
 * a failed local file when the job has one. Captions come from the link's own message for the
 * code, and the text is chosen by grouping codes by cause.
 */
#include "transfers/TransferErrorText.h"

#include <system_error>

#include "library/Translation.h"
#include "lumolink/LumoConnect.h"
#include "transfers/JobLink.h"

namespace lumo {

namespace {

TransferErrorText DescribeResult(int result) {
    // kOtherReaderConnected is not a link status, so it is handled before the value is cast to
    // one.
    if (result == kOtherReaderConnected) {
        return {Tr("Another Lumo eBook"),
                Tr("Another Lumo eBook was connected while files were being transferred.  The "
                   "transfer was stopped, so that nothing meant for one Lumo eBook reaches "
                   "another.  Connect the Lumo eBook the transfer was for, and start it again.")};
    }
    const auto status = static_cast<EB_ERR_STATUS>(result);
    std::string caption = CLumoConnect::GetEbErrMsg(status);
    // A code with no message of its own takes the general error's caption.
    if (caption.empty()) caption = CLumoConnect::GetEbErrMsg(EB_ERR_GENERAL_ERROR);
    switch (status) {
        case EB_ERR_TIMEOUT:
        case EB_ERR_STATUS_CONNECTED_BUSY:
        case EB_ERR_PROTOCOL:
            return {caption,
                    Tr("Error while transferring file.  The Lumo eBook stopped answering in the "
                       "middle of a file, and the file failed again each time it was tried anew.  "
                       "Check the cradle and its cable, then start the transfer again.")};
        case EB_ERR_STATUS_NOT_CONNECTED:
            return {
                caption,
                Tr("Error while transferring file.  The Lumo eBook was disconnected and did not "
                   "come back within a minute.  Make sure it is docked and turned on, then start "
                   "the transfer again.")};
        case EB_ERR_CANT_ACCESS_LOCAL_FILE:
        case EB_ERR_EOF_ON_SEND:
            return {caption,
                    Tr("Error while transferring file.  A file on this computer could not be read "
                       "or written.  Check that it still exists and that the disk has room, then "
                       "start the transfer again.")};
        // Every code not grouped above, including the general error, gets the full-memory advice.
        default:
            return {caption,
                    Tr("Error while transferring file.  Your eBook may be full.  Delete old titles "
                       "to free memory space.")};
    }
}

}  // namespace

TransferErrorText DescribeTransferError(int result, const std::string& localFailure) {
    TransferErrorText told = DescribeResult(result);
    // Two spaces join it, as between the sentences of the texts above.
    if (!localFailure.empty()) told.text += "  " + localFailure;
    return told;
}

std::string LocalFileFailure(const std::string& path, int systemError) {
    // 0 means there is no system reason, so there is no sentence. Any other value is read by
    // std::generic_category as an errno.
    if (systemError == 0) return {};
    return Fill(Tr("The file %1 could not be read or written: %2."),
                {path, std::generic_category().message(systemError)});
}

bool IsLocalFileError(int result) {
    return result == EB_ERR_CANT_ACCESS_LOCAL_FILE || result == EB_ERR_EOF_ON_SEND;
}

}  // namespace lumo
