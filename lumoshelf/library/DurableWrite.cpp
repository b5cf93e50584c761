/*
 * Gives files their content durably: FileBeside makes an unnamed file in the target's folder
 * (O_TMPFILE), or a hidden named one where that fails, locks it with flock and gives it the old
 * target's permissions. Callers write through fd() and then call Place once, which flushes, names
 * and renames or links the file into place, then flushes the folder. WriteFileAtomically,
 * WriteNewFileAtomically and CopyFileIntoPlace differ only in the bytes written and in whether the
 * target may be replaced and flushed. CopyFileVerified works without FileBeside: an exclusive
 * create, a copy, then a byte-for-byte comparison.
 */
#include "library/DurableWrite.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace lumo {
namespace {

// Names tried for a temporary file before the folder counts as full of them.
constexpr int kNameAttempts = 100;

// errno 0 means the failing step set no reason, so the fallback stands in, e.g. EIO here or ENOSPC
// from FileBeside::Failed.
std::error_code LastError(int fallback = EIO) {
    return {errno != 0 ? errno : fallback, std::generic_category()};
}

// A bare name such as "notes.txt" has an empty parent, which becomes "." so that open and fsync of
// the folder still have a path.
std::string FolderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

}  // namespace

// For "/a/b.txt" this gives "/a/.b.txt." plus six characters; sizeof kLetters - 1 leaves out the
// closing NUL, so each character is one of 62.
std::string TemporaryNameBeside(const std::string& target) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = "." + fs::path(target).filename().string() + ".";
    for (int i = 0; i < 6; ++i) name += kLetters[::arc4random_uniform(sizeof kLetters - 1)];
    return (fs::path(FolderOf(target)) / name).string();
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

// fd_ is cleared before the close, so the destructor never closes the number a second time,
// whatever close reports.
bool FileDescriptor::CloseChecked() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

FileBeside::FileBeside(const std::string& target) : target_(target), folder_(FolderOf(target)) {
    // Mode 0600 holds only until the fchmod below.
    file_ = FileDescriptor(::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    unnamed_ = file_.get() >= 0;
    if (!unnamed_) {
        // A file system without unnamed files: a name from the start.
        std::string pattern =
            (fs::path(folder_) / ("." + fs::path(target).filename().string() + ".XXXXXX")).string();
        // mkostemp writes the chosen name over the XXXXXX in pattern, so pattern then holds the
        // real path.
        file_ = FileDescriptor(::mkostemp(pattern.data(), O_CLOEXEC));
        if (file_.get() < 0) {
            error_ = LastError();
            return;
        }
        temporaryPath_ = pattern;
    }
    ::flock(file_.get(), LOCK_EX);
    lock_ = FileDescriptor(::fcntl(file_.get(), F_DUPFD_CLOEXEC, 0));
    struct stat old {};
    ::fchmod(file_.get(), ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
}

FileBeside::~FileBeside() {
    // Only a named file needs removing; an unnamed one vanishes with its last descriptor.
    if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
}

bool FileBeside::Failed() {
    // Returns false so that it ends a chain of && at the failed step.
    error_ = LastError(ENOSPC);
    return false;
}

bool FileBeside::LinkUnderTemporaryName() {
    // linkat with AT_SYMLINK_FOLLOW on this /proc path gives the open unnamed file itself a name.
    const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = TemporaryNameBeside(target_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporaryPath_ = name;
            return true;
        }
        // Only a clash with an existing name is worth another random name; any other error ends
        // the attempts.
        if (errno != EEXIST) return false;
    }
    return false;
}

bool FileBeside::Place(bool replace, bool flush) {
    if (!IsOpen()) return false;
    errno = 0;
    if (flush && ::fsync(file_.get()) != 0) return Failed();
    if (unnamed_ && !replace) {
        // A new file takes its name in one step, whole: there is never a temporary name.
        const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
        // linkat fails with EEXIST when anything is already at the target, so an existing file is
        // never replaced.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return Failed();
        // A failed close may mean lost bytes, so the name just given is taken away again.
        if (!file_.CloseChecked()) {
            Failed();
            ::unlink(target_.c_str());
            return false;
        }
    } else {
        if (unnamed_ && !LinkUnderTemporaryName()) return Failed();
        // The close comes before the rename, so a write error it reports stops the placing while
        // the target is still the old file.
        if (!file_.CloseChecked()) return Failed();
        bool placed = false;
        if (replace) {
            placed = ::rename(temporaryPath_.c_str(), target_.c_str()) == 0;
        } else if (::renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, target_.c_str(),
                               RENAME_NOREPLACE) == 0) {
            placed = true;
        } else if (errno == EINVAL || errno == ENOSYS) {
            // A file system that cannot refuse in the rename refuses in a hard link, which never
            // replaces either.
            placed = ::link(temporaryPath_.c_str(), target_.c_str()) == 0;
            // After the link both names share the file, so removing the temporary one leaves only
            // the target.
            if (placed) ::unlink(temporaryPath_.c_str());
        }
        if (!placed) return Failed();
        // The temporary name no longer exists; clearing it keeps the destructor from unlinking
        // whatever file takes that name later.
        temporaryPath_.clear();
    }
    // The new file is the current one now: a folder that cannot be flushed does not make it
    // less so, and saying that it was not written would be untrue.
    if (flush) FlushToDisk(folder_);
    error_.clear();
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // An interrupted write wrote nothing and is retried; a short write resumes after the
            // bytes taken.
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

namespace {

bool WriteThroughFileBeside(const std::string& path, std::string_view bytes, bool replace,
                            std::error_code& error) {
    FileBeside file(path);
    errno = 0;
    // Failed returns false, so a failed write stops before Place and records the reason.
    const bool placed =
        file.IsOpen() && (WriteAll(file.fd(), bytes) || file.Failed()) && file.Place(replace, true);
    error = file.error();
    return placed;
}

// Copies every byte of in to out; false on the first failed read or write.
bool CopyBytes(int in, int out) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        // A read of zero is the end of the file and counts as success; a negative read other than
        // EINTR fails.
        if (got <= 0) return got == 0;
        if (!WriteAll(out, std::string_view(buffer.data(), static_cast<size_t>(got)))) return false;
    }
}

// Reads up to size bytes; fewer only at the end of the file.
ssize_t ReadFully(int fd, char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, bytes + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool SameBytes(int a, int b) {
    // Both files are read from the start again; the copy was left at its end by the writing.
    if (::lseek(a, 0, SEEK_SET) != 0 || ::lseek(b, 0, SEEK_SET) != 0) return false;
    constexpr std::size_t kPiece = 1 << 16;
    std::vector<char> left(kPiece), right(kPiece);
    for (;;) {
        const ssize_t gotLeft = ReadFully(a, left.data(), left.size());
        const ssize_t gotRight = ReadFully(b, right.data(), right.size());
        // Pieces of different lengths mean the files differ in size.
        if (gotLeft < 0 || gotLeft != gotRight) return false;
        if (gotLeft == 0) return true;
        if (!std::equal(left.begin(), left.begin() + gotLeft, right.begin())) return false;
    }
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::error_code& error) {
    return WriteThroughFileBeside(path, bytes, true, error);
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
    std::error_code error;
    return WriteFileAtomically(path, bytes, error);
}

bool WriteNewFileAtomically(const std::string& path, std::string_view bytes,
                            std::error_code& error) {
    return WriteThroughFileBeside(path, bytes, false, error);
}

bool CopyFileIntoPlace(const std::string& source, const std::string& target,
                       std::error_code& error) {
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        error = LastError();
        return false;
    }
    struct stat existing {};
    // A target that already exists, even as a link, is replaced and flushed. A new one is placed
    // without replacing, so a file that appears at the name meanwhile stays, and the copy fails
    // with EEXIST.
    const bool replace = ::lstat(target.c_str(), &existing) == 0;
    FileBeside file(target);
    errno = 0;
    const bool placed = file.IsOpen() && (CopyBytes(in.get(), file.fd()) || file.Failed()) &&
                        file.Place(replace, replace);
    error = file.error();
    return placed;
}

bool CopyFileVerified(const std::string& from, const std::string& to, std::error_code& error) {
    FileDescriptor source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (source.get() < 0 || ::fstat(source.get(), &info) != 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = std::make_error_code(std::errc::operation_not_supported);
        return false;
    }
    // O_EXCL with O_NOFOLLOW fails when anything is at to, a dangling link included, so nothing
    // there is overwritten.
    FileDescriptor copy(::open(to.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               info.st_mode & 07777));
    if (copy.get() < 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    const timespec times[2] = {info.st_atim, info.st_mtim};
    errno = 0;
    bool ok = CopyBytes(source.get(), copy.get()) && ::fsync(copy.get()) == 0 &&
              ::futimens(copy.get(), times) == 0;
    if (ok && !SameBytes(source.get(), copy.get())) {
        ok = false;
        errno = EIO;
    }
    // The close runs even after a failure, and success needs both the copy and the close.
    ok = copy.CloseChecked() && ok;
    if (!ok) {
        error.assign(errno != 0 ? errno : ENOSPC, std::generic_category());
        ::unlink(to.c_str());
        return false;
    }
    // A folder that cannot be flushed undoes the copy, unlike Place, which keeps a placed file.
    if (!FlushFolderOf(to)) {
        error.assign(errno, std::generic_category());
        ::unlink(to.c_str());
        return false;
    }
    error.clear();
    return true;
}

bool FlushToDisk(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return false;
    // Some file systems cannot flush a folder; what they hold is then as safe as it gets.
    return ::fsync(file.get()) == 0 || errno == EINVAL;
}

bool FlushFolderOf(const std::string& path) { return FlushToDisk(FolderOf(path)); }

bool IsHeldByAWriter(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return false;
    // Only EWOULDBLOCK means another open file holds the lock. A lock taken here is released when
    // file closes, and O_NONBLOCK keeps the open from waiting on a FIFO.
    return ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

}  // namespace lumo
