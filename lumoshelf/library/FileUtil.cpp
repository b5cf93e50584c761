/*
 * Small file and text helpers in the lumo namespace. The file helpers work directly on POSIX calls
 * or std::filesystem, and they report a failure as nothing or false, or pass over it, rather than
 * raising an error. The text helpers lower ASCII letters only, so other bytes, such as UTF-8
 * sequences, pass through unchanged.
 */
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

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path, std::uint64_t maxBytes) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    struct stat info {};
    // Non-regular files are refused because their st_size says nothing about what a read returns.
    // The string is sized from st_size, so a file that grows meanwhile is read only to its earlier
    // length.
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
    // equivalent is used only when both paths exist. Otherwise the paths are compared as text
    // after normalizing, so "a/../b" matches "b".
    if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
    return fs::absolute(a, error).lexically_normal() == fs::absolute(b, error).lexically_normal();
}

bool IsSurelyMissing(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link whose target is gone counts as missing.
    return ::stat(path.c_str(), &info) != 0 && errno == ENOENT;
}

bool CanRemoveFile(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    // access checks the folder for write and search permission; a bare name such as "x.lx" is
    // checked against ".".
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

void RemoveLeftovers(const std::string& folder,
                     const std::function<bool(std::string_view name)>& isLeftover) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        // readdir also yields "." and "..", which reach isLeftover but are not regular files, so
        // the lstat test stops them.
        if (name.front() != '.' || !isLeftover(name)) continue;
        const std::string path = (fs::path(folder) / name).string();
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid() && !IsHeldByAWriter(path))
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
    // The name part is taken first, so "dir.d/file" has no extension, and "a.tar.GZ" gives ".gz".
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
    // The size check comes first because std::equal reads as many bytes of b as a has.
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
