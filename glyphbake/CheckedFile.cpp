#include "glyphbake/CheckedFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "glyphbake/ConversionError.h"

namespace glyphbake {
namespace {

// Names tried for the finished file before the folder counts as full of them.
constexpr int kNameAttempts = 100;

std::string FolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

std::string HiddenNameBeside(const std::string& path) {
    return (std::filesystem::path(FolderOf(path)) /
            ("." + std::filesystem::path(path).filename().string() + ".XXXXXX"))
        .string();
}

// Links the unnamed file fd to a new hidden name beside path; empty when it cannot.
std::string LinkBeside(int fd, const std::string& path) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = HiddenNameBeside(path);
        for (std::size_t i = name.size() - 6; i < name.size(); ++i)
            name[i] = kLetters[arc4random_uniform(sizeof kLetters - 1)];
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return name;
        if (errno != EEXIST) break;
    }
    return {};
}

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw ConversionError{what + path, 0, errno != 0 ? errno : ENOSPC};
}

}  // namespace

CheckedFile::CheckedFile(const char* path) : path_(path) {
    struct stat old {};
    const bool exists = stat(path, &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        writtenPath_ = path_;
        file_ = std::fopen(path, "wb");
        if (file_ == nullptr) Fail("Unable to open output file: ", path_);
        return;
    }
    // Without a name while it is written, so that nothing is left when the process ends before
    // it is done; where the file system has no such files, under a hidden name.
    int fd = open(FolderOf(path_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        writtenPath_ = HiddenNameBeside(path_);
        fd = mkostemp(writtenPath_.data(), O_CLOEXEC);
        if (fd < 0) Fail("Unable to open output file: ", path_);
    }
    fchmod(fd, exists ? (old.st_mode & 07777) : 0644);
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        close(fd);
        if (!writtenPath_.empty()) unlink(writtenPath_.c_str());
        Fail("Unable to open output file: ", path_);
    }
}

CheckedFile::~CheckedFile() {
    if (file_ != nullptr) Discard();
}

void CheckedFile::Write(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        const int reason = errno;
        Discard();
        errno = reason;
        Fail("Unable to write output file: ", path_);
    }
}

void CheckedFile::Finish() {
    // Not forced to disk before the rename: a converted font can be made again from its source,
    // and a flush per file would cost the conversion a good part of its time.
    errno = 0;
    bool whole = std::fflush(file_) == 0;
    if (whole && writtenPath_.empty()) {
        // An unnamed file takes the place of the target under a name of its own first, so that
        // the rename below replaces the target in one step.
        writtenPath_ = LinkBeside(fileno(file_), path_);
        whole = !writtenPath_.empty();
    }
    const int reason = errno;
    whole = std::fclose(file_) == 0 && whole;
    file_ = nullptr;
    if (!whole && errno == 0) errno = reason;
    if (whole && writtenPath_ != path_)
        whole = std::rename(writtenPath_.c_str(), path_.c_str()) == 0;
    if (!whole) {
        const int failure = errno;
        if (!writtenPath_.empty() && writtenPath_ != path_) unlink(writtenPath_.c_str());
        errno = failure;
        Fail("Unable to write output file: ", path_);
    }
}

void CheckedFile::Discard() {
    std::fclose(file_);
    file_ = nullptr;
    if (!writtenPath_.empty() && writtenPath_ != path_) unlink(writtenPath_.c_str());
}

}  // namespace glyphbake
