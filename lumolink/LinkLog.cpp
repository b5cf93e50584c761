#include "lumolink/LinkLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <optional>

#include "lumolink/platform/Clock.h"

namespace lumolink {
namespace {

constexpr size_t kMessageSize = 512;
constexpr size_t kDumpRow = 32;

bool DebugSinkOn() {
    static const bool on = std::getenv("LUMOLINK_DEBUG") != nullptr;
    return on;
}

void WriteDebug(const char* text) {
    if (DebugSinkOn()) std::fputs(text, stderr);
}

// The time of the previous prefixed line is one value for the whole process.
std::mutex prefixTimeMutex;
std::optional<LinkClock::time_point> previousPrefixedLine;

long MillisecondsSincePreviousPrefix() {
    std::lock_guard lock(prefixTimeMutex);
    const auto now = LinkClock::now();
    long elapsed = 0;
    if (previousPrefixedLine) {
        elapsed = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now - *previousPrefixedLine)
                .count());
    }
    previousPrefixedLine = now;
    return elapsed;
}

}  // namespace

void DebugOutput(const char* format, ...) {
    char message[kMessageSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    WriteDebug(message);
}

void LinkLog::Printf(const char* format, ...) {
    char message[kMessageSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::lock_guard lock(mutex_);
    WriteLocked(message);
}

void LinkLog::WriteLocked(const char* text) {
    WriteDebug(text);
    if (file_ == nullptr) return;
    if (timeStampPrefix_) std::fprintf(file_, "[%5ld]:", MillisecondsSincePreviousPrefix());
    std::fputs(text, file_);
    std::fflush(file_);
}

void LinkLog::HexDump(std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    const bool prefix = timeStampPrefix_;
    timeStampPrefix_ = false;
    if (bytes.size() > kDumpRow) WriteLocked("\n");
    while (!bytes.empty()) {
        const auto row = bytes.first(std::min(bytes.size(), kDumpRow));
        char text[kDumpRow * 3 + 8];
        size_t at = 0;
        for (uint8_t b : row) at += std::snprintf(text + at, sizeof text - at, "%02X", b);
        at += std::snprintf(text + at, sizeof text - at, "       ");
        for (uint8_t b : row)
            text[at++] = (std::isprint(b) && b != '%') ? static_cast<char>(b) : '.';
        text[at] = '\0';
        WriteLocked(text);
        WriteLocked("\n");
        bytes = bytes.subspan(row.size());
    }
    timeStampPrefix_ = prefix;
}

bool LinkLog::OpenFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    timeStampPrefix_ = false;
    openError_ = 0;
    // Appended to, never truncated, and never through a symbolic link or into anything but a
    // plain file: the name comes from the settings, which another program may have written.
    // Something else at the path is not even opened (opening a device may act on it), and the
    // open itself does not wait: a named pipe without a reader would hold it, and the thread that
    // asked, for ever.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return false;
    const int fd = ::open(
        path.c_str(),
        O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        openError_ = errno;
        return false;
    }
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
        file_ = ::fdopen(fd, "a");
    if (file_ == nullptr) {
        openError_ = S_ISREG(info.st_mode) ? errno : 0;
        ::close(fd);
    }
    timeStampPrefix_ = file_ != nullptr;
    return file_ != nullptr;
}

void LinkLog::CloseFile() {
    std::lock_guard lock(mutex_);
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

int LinkLog::OpenError() const {
    std::lock_guard lock(mutex_);
    return openError_;
}

bool LinkLog::FileOpen() const {
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

}  // namespace lumolink
