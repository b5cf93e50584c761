#pragma once

#include <string>

namespace lumo {

// What a job's failure tells the user: a caption naming the result, and a text that names its
// cause and what to do.
struct TransferErrorText {
    std::string caption;
    std::string text;
};

// For a job's result: an EB_ERR_STATUS value or kOtherReaderConnected.
TransferErrorText DescribeTransferError(int result);

}  // namespace lumo
