#include "library/FileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace lumo {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool CloseChecked() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

namespace {

// Moves a finished temporary file to path; without replace, a file already at path stays and
// the move fails with EEXIST. A file system that cannot refuse in the rename itself refuses in
// a hard link, which never replaces either.
bool PlaceFile(const std::string& tempPath, const std::string& path, bool replace) {
    if (replace) return ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (::renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(tempPath.c_str(), path.c_str()) != 0) return false;
    ::unlink(tempPath.c_str());
    return true;
}

bool WriteThroughTemporary(const std::string& path, std::string_view bytes, bool replace,
                           std::error_code& error) {
    fs::path target(path);
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FileDescriptor file(::mkstemp(name.data()));
    if (file.get() < 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    std::string tempPath(name.data());
    struct stat old {};
    mode_t mode = (replace && ::stat(path.c_str(), &old) == 0) ? (old.st_mode & 07777) : 0644;
    errno = 0;
    bool ok = ::fchmod(file.get(), mode) == 0 && WriteAll(file.get(), bytes) &&
              ::fsync(file.get()) == 0 && file.CloseChecked() && PlaceFile(tempPath, path, replace);
    if (!ok) {
        // A write that stops short without an error is a full disk.
        error.assign(errno != 0 ? errno : ENOSPC, std::generic_category());
        ::unlink(tempPath.c_str());
        return false;
    }
    if (!FlushToDisk(folder.string())) {
        error.assign(errno, std::generic_category());
        return false;
    }
    error.clear();
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::error_code& error) {
    return WriteThroughTemporary(path, bytes, true, error);
}

bool WriteNewFileAtomically(const std::string& path, std::string_view bytes,
                            std::error_code& error) {
    return WriteThroughTemporary(path, bytes, false, error);
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
    std::error_code error;
    return WriteFileAtomically(path, bytes, error);
}

namespace {

constexpr std::size_t kCopyPiece = 64 * 1024;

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

bool CopyBytes(int from, int to) {
    std::vector<char> piece(kCopyPiece);
    for (;;) {
        const ssize_t got = ReadFully(from, piece.data(), piece.size());
        if (got < 0) return false;
        if (got == 0) return true;
        if (!WriteAll(to, std::string_view(piece.data(), static_cast<std::size_t>(got))))
            return false;
    }
}

bool SameBytes(int a, int b) {
    if (::lseek(a, 0, SEEK_SET) != 0 || ::lseek(b, 0, SEEK_SET) != 0) return false;
    std::vector<char> left(kCopyPiece), right(kCopyPiece);
    for (;;) {
        const ssize_t gotLeft = ReadFully(a, left.data(), left.size());
        const ssize_t gotRight = ReadFully(b, right.data(), right.size());
        if (gotLeft < 0 || gotLeft != gotRight) return false;
        if (gotLeft == 0) return true;
        if (!std::equal(left.begin(), left.begin() + gotLeft, right.begin())) return false;
    }
}

}  // namespace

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
    ok = copy.CloseChecked() && ok;
    if (!ok) {
        error.assign(errno != 0 ? errno : ENOSPC, std::generic_category());
        ::unlink(to.c_str());
        return false;
    }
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

bool FlushFolderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return FlushToDisk(folder.empty() ? "." : folder.string());
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::uint64_t maxBytes) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > maxBytes)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        // A failed read, or a file that shrank meanwhile: what was read is not the file.
        if (got <= 0) return std::nullopt;
        done += static_cast<size_t>(got);
    }
    return bytes;
}

bool SamePath(const std::string& a, const std::string& b) {
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
    return fs::absolute(a, error).lexically_normal() == fs::absolute(b, error).lexically_normal();
}

bool IsSurelyMissing(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 && errno == ENOENT;
}

bool CanRemoveFile(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

void RemoveOldLeftovers(const std::string& folder, const std::string& prefix,
                        std::chrono::seconds age) {
    constexpr std::size_t kUniquePartSize = 6;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return;
    const std::time_t cutoff = std::time(nullptr) - static_cast<std::time_t>(age.count());
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + kUniquePartSize || !name.starts_with(prefix)) continue;
        const std::string path = (fs::path(folder) / name).string();
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid() && info.st_mtime < cutoff)
            ::unlink(path.c_str());
    }
}

bool IsRegularFileNoFollow(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string LastNamePart(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string LowerExtension(const std::string& path) {
    std::string name = LastNamePart(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : ToLower(name.substr(dot));
}

std::string BareFileName(const std::string& path) {
    std::string name = LastNamePart(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string_view CutAtCharacter(std::string_view text, std::size_t most) {
    if (text.size() <= most) return text;
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

std::string ToLower(std::string_view text) { return ToLower(std::string(text)); }

std::string ToLower(std::string&& text) {
    std::transform(text.begin(), text.end(), text.begin(), LowerAscii);
    return std::move(text);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

bool ContainsNoCase(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    auto found = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                             [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
    return found != haystack.end();
}

}  // namespace lumo
