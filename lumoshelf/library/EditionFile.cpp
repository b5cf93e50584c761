/*
 * Opens an edition file read-only, keeps the descriptor only for a regular file, and records its
 * length once so that ReadAt can refuse any range past that length before it reads. A failed step
 * leaves the object closed, with errno in error_, or 0 for a file that is not regular.
 */
#include "library/EditionFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

CLXEditionFile::CLXEditionFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    error_ = fd_ < 0 ? errno : 0;
    struct stat info {};
    const bool examined = fd_ >= 0 && ::fstat(fd_, &info) == 0;
    if (fd_ >= 0 && (!examined || !S_ISREG(info.st_mode))) {
        error_ = examined ? 0 : errno;
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ >= 0) size_ = static_cast<std::uint64_t>(info.st_size);
}

CLXEditionFile::~CLXEditionFile() {
    if (fd_ >= 0) ::close(fd_);
}

CLXEditionFile::Read CLXEditionFile::ReadAt(std::uint64_t offset, size_t size,
                                            std::string& out) const {
    // The checks run in this order so that offset + size can never overflow. For example, offset
    // 10 and size 8 in a 16-byte file give 8 > 6, so the result is Short.
    if (offset > size_ || size > size_ - offset) return Read::Short;
    out.assign(size, '\0');
    size_t done = 0;
    while (done < size) {
        ssize_t got =
            ::pread(fd_, out.data() + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error_ = errno;
            return Read::Failed;
        }
        if (got == 0) return Read::Short;
        done += static_cast<size_t>(got);
    }
    return Read::Ok;
}
