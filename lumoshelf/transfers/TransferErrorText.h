#pragma once

#include <string>

namespace lumo {

// What a job's failure tells the user: a caption naming the result, and a text that names its
// cause and what to do.
struct TransferErrorText {
    std::string caption;
    std::string text;
};

// For a job's result: an EB_ERR_STATUS value or kOtherReaderConnected. The job's local failure
// (LocalFileFailure), when it has one, follows the text.
TransferErrorText DescribeTransferError(int result, const std::string& localFailure = {});

// The sentence that names a file on this computer that could not be read or written, with the
// system's reason (errno); empty when there is no system's reason.
std::string LocalFileFailure(const std::string& path, int systemError);

// Whether a transfer ended on a file of this computer (and not on the reader or the line).
bool IsLocalFileError(int result);

}  // namespace lumo
