#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "transfers/TransferJob.h"

class CLXProgressWindow;

// What a job needs of the link: the transfer worker provides it, tests provide their own.
// Results are EB_ERR_STATUS values, or lumo::kOtherReaderConnected.
class CLXJobLink {
public:
    virtual ~CLXJobLink() = default;
    // A transfer runs on the connection numbered `connection` and on no other: when the link is
    // not up on it (or it comes down and up again before the transfer has begun), the result is
    // EB_ERR_STATUS_NOT_CONNECTED and nothing is written, on the reader or here.
    // lumo::kAnyConnection: the connection that is up when the transfer is asked for.
    virtual int SendFile(const std::string& localPath, const std::string& remoteName,
                         std::uint8_t option, int fileType,
                         const std::shared_ptr<CLXProgressWindow>& progressWindow,
                         const std::string& description, int index, int count,
                         std::uint32_t context, unsigned connection) = 0;
    virtual int FetchFile(const std::string& remoteName, const std::string& localPath,
                          std::uint8_t option,
                          const std::shared_ptr<CLXProgressWindow>& progressWindow,
                          const std::string& description, int index, int count,
                          std::uint32_t context, unsigned connection) = 0;
    // Before each file of a job: 0 when the reader connected now is the job's (the job takes the
    // present connection to it, or the reader itself when it had none); EB_ERR_STATUS_NOT_CONNECTED
    // while no reader is connected; lumo::kOtherReaderConnected when another reader is.
    virtual int CheckReader(CLXTransferJob& job) = 0;
    // The system's reason (errno) why the latest SendFile or FetchFile of the job thread could
    // not read or write a file on this computer; 0 when it did not fail that way.
    virtual int LocalFileError() { return 0; }
    virtual void FlushStatusCache() = 0;
    // Returns the previous value.
    virtual int SetFirmwareMode(int on) = 0;
    // Waits until the link is connected again, at most limit; false when it is not by then or
    // the job was cancelled meanwhile.
    virtual bool WaitForLink(const CLXTransferJob& job, std::chrono::milliseconds limit) = 0;
};

namespace lumo {
// The context words of the program's transfers.
constexpr std::uint32_t kContextSentFile = 0xF000BAAD;
constexpr std::uint32_t kContextFetchedMarkup = 0xBAADBEEF;
constexpr std::uint32_t kContextTitleList = 0xBAADF00D;

// A transfer on whichever connection is up when it is asked for.
constexpr unsigned kAnyConnection = 0;
// A job's result when another reader took the place of the one the job is for.
constexpr int kOtherReaderConnected = 100;
}  // namespace lumo
