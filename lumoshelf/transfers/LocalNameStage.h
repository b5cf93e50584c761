#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace lumo {

// The link's transfer record holds local names of at most 199 characters. A longer path is
// sent under a short name in the private temporary folder, a link to the file. Every file is
// received under a short name there and moved to the real path only once the receiver has
// taken it: a file the reader sent is never put in place before it is known whose it is.
class LocalNameStage {
public:
    static constexpr std::size_t kMaxLinkName = 199;

    enum class Direction { Send, Receive };
    LocalNameStage(const std::string& localPath, Direction direction);
    ~LocalNameStage();
    LocalNameStage(const LocalNameStage&) = delete;
    LocalNameStage& operator=(const LocalNameStage&) = delete;

    // False when a long name could not be staged; Error() then holds the system's reason.
    bool Ok() const { return ok_; }
    const std::error_code& Error() const { return error_; }
    // The name to put into the transfer record.
    const std::string& LinkName() const { return linkName_; }
    // After a successful receive, once the file is taken: puts it at the real path. False on
    // failure, with Error() set.
    bool FinishReceive();

private:
    std::string localPath_;
    std::string linkName_;
    bool staged_ = false;
    bool ok_ = true;
    std::error_code error_;
};

// Moves a file to target, replacing it in one step, also across file systems. Once the file is
// at target the move has succeeded, even when the folder could not be flushed after. On failure
// error holds the system's reason.
bool MoveFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::error_code& error);

}  // namespace lumo
