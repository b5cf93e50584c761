#include "glyphbake/CheckedFile.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "glyphbake/ConversionError.h"

namespace glyphbake {
namespace {

// A new file beside path, with the mode of the file it replaces.
std::FILE* CreateBeside(const std::string& path, std::string& created) {
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    created = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(created.data());
    if (fd < 0) return nullptr;
    struct stat old {};
    fchmod(fd, stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        unlink(created.c_str());
    }
    return file;
}

}  // namespace

CheckedFile::CheckedFile(const char* path) : path_(path) {
    struct stat info {};
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        writtenPath_ = path_;
        file_ = std::fopen(path, "wb");
    } else {
        file_ = CreateBeside(path_, writtenPath_);
    }
    if (file_ == nullptr) throw ConversionError{"Unable to open output file: " + path_};
}

CheckedFile::~CheckedFile() {
    if (file_ != nullptr) Discard();
}

void CheckedFile::Write(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        Discard();
        throw ConversionError{"Unable to write output file: " + path_};
    }
}

void CheckedFile::Finish() {
    const bool replacing = writtenPath_ != path_;
    // Not forced to disk before the rename: a converted font can be made again from its source,
    // and a flush per file would cost the conversion a good part of its time.
    bool whole = std::fflush(file_) == 0;
    whole = std::fclose(file_) == 0 && whole;
    file_ = nullptr;
    if (whole && replacing) whole = std::rename(writtenPath_.c_str(), path_.c_str()) == 0;
    if (!whole) {
        if (replacing) std::remove(writtenPath_.c_str());
        throw ConversionError{"Unable to write output file: " + path_};
    }
}

void CheckedFile::Discard() {
    std::fclose(file_);
    file_ = nullptr;
    if (writtenPath_ != path_) std::remove(writtenPath_.c_str());
}

}  // namespace glyphbake
