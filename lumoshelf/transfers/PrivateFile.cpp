/*
 * Copies a given number of bytes from a stream into a newly opened file in 64 KiB chunks and stops
 * at the first short read or short write. Any failure, including one on close, removes the partial
 * file and returns 7.
 */
#include "transfers/PrivateFile.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "lumolink/platform/PrivateTempDir.h"

namespace lumo {

int WritePrivateFileFrom(std::istream& in, std::uint64_t count, const std::filesystem::path& path) {
    constexpr int kCantAccessLocalFile = 7;
    const int fd = lumolink::OpenForWritingNoFollow(path);
    if (fd < 0) return kCantAccessLocalFile;
    std::array<char, 64 * 1024> chunk{};
    bool ok = true;
    while (ok && count > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count, chunk.size()));
        in.read(chunk.data(), static_cast<std::streamsize>(want));
        ok = static_cast<std::size_t>(in.gcount()) == want &&
             ::write(fd, chunk.data(), want) == static_cast<ssize_t>(want);
        count -= want;
    }
    // errno is saved before close and remove can overwrite it, and is set again just before
    // returning.
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        errno = error;
        return kCantAccessLocalFile;
    }
    return 0;
}

}  // namespace lumo
