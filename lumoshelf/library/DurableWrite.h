#pragma once

// Writing files so that a failure or a power cut leaves the old file or the whole new one: the
// new bytes go to a file beside the target, which is flushed to disk, named and renamed over the
// target, and the folder is flushed after.

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace lumo {

// An open file descriptor, closed with the object.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    // Closes it now; false when the close reports a failure (the bytes may not all be written).
    bool CloseChecked();

private:
    int fd_;
};

// A file written beside its target before it takes the target's place. It has no name while it
// is written where the file system allows (O_TMPFILE), so that nothing is left when the process
// ends before; else it has a hidden temporary name, ".NAME.XXXXXX". Either way it holds an flock
// from its first name on, by which RemoveLeftovers tells it from the leftover of a write that
// never ended.
class FileBeside {
public:
    explicit FileBeside(const std::string& target);
    ~FileBeside();  // a file not placed goes
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    // False when it could not be made; error() then holds the reason.
    bool IsOpen() const { return file_.get() >= 0; }
    int fd() const { return file_.get(); }
    const std::error_code& error() const { return error_; }

    // Flushes the file when asked, gives it the target's name and closes it, then flushes the
    // folder. With replace the file is renamed over whatever is at the target; without, a file
    // already at the target stays and the placing fails with EEXIST. False with error() set
    // when it could not be placed; the target is then as it was.
    bool Place(bool replace, bool flush);
    // Records a failure of writing the file (errno, or ENOSPC for a write that stopped short).
    bool Failed();

private:
    bool LinkUnderTemporaryName();

    std::string target_;
    std::string folder_;
    FileDescriptor file_;
    FileDescriptor lock_;  // the same open file, so that the flock outlives the closing of file_
    std::string temporaryPath_;  // empty while the file has no name
    bool unnamed_ = false;
    std::error_code error_;
};

// Writes bytes to a temporary file in the target's folder, flushes it to disk, renames it over
// the target and flushes the folder, so that readers see either the old file or the whole new
// one, and a power cut cannot bring the old one back. On failure the old file is untouched and
// error holds the system's reason. Once the new file is in place the write has succeeded, even
// when its folder could not be flushed.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::error_code& error);
bool WriteFileAtomically(const std::string& path, std::string_view bytes);
// The same for a file that must be new: when anything is at path already (a file, a link, a
// folder), it stays as it is and error is EEXIST.
bool WriteNewFileAtomically(const std::string& path, std::string_view bytes,
                            std::error_code& error);

// Copies source to target. A new target is not flushed to disk (FlushToDisk does that, at once
// for many copies) and takes its name only once it is whole; a target that exists is replaced as
// WriteFileAtomically replaces it. On failure the target is as it was, and error holds the
// system's reason.
bool CopyFileIntoPlace(const std::string& source, const std::string& target,
                       std::error_code& error);

// Copies the regular file at from to a new file at to (nothing may be there), flushed to disk
// with from's permissions and time of change, then reads both back and compares them. On failure
// nothing is left at to and error holds the reason (EIO for a copy that differs).
bool CopyFileVerified(const std::string& from, const std::string& to, std::error_code& error);

// A hidden temporary name beside target, ".NAME.XXXXXX" with six random letters and digits.
std::string TemporaryNameBeside(const std::string& target);

// Writes every byte to an open file; false on the first failed write.
bool WriteAll(int fd, std::string_view bytes);

// Flushes a file's bytes, or the names in a folder, to disk.
bool FlushToDisk(const std::string& path);
// Flushes the folder that holds path, so that a rename or a new name in it lasts.
bool FlushFolderOf(const std::string& path);

// True when another process holds an flock on the file at path: a FileBeside being written.
bool IsHeldByAWriter(const std::string& path);

}  // namespace lumo
