/*
 * Takes a non-blocking exclusive flock on the library's lock file, which is created if absent and
 * never opened through a symbolic link, and keeps the descriptor open, since closing it drops the
 * lock.
 */
#include "library/LibraryLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

CLXLibraryLock::Result CLXLibraryLock::Acquire(const std::string& libraryPath) {
    Release();
    error_.clear();
    int fd =
        ::open(LockPathFor(libraryPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_.assign(errno, std::generic_category());
        return Result::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        ::close(fd);
        // Another holder is not an error, so LastError stays clear.
        if (reason == EWOULDBLOCK) return Result::HeldElsewhere;
        error_.assign(reason, std::generic_category());
        return Result::Unavailable;
    }
    fd_ = fd;
    return Result::Held;
}

void CLXLibraryLock::Release() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}
