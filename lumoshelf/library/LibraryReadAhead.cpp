/*
 * Runs stat, the whole read and LoadLibrary on a separate thread, and hands the result over only
 * when the file stayed unchanged during the read and is still unchanged at Take. Files are
 * compared by device, inode, size and modification time to the nanosecond.
 */
#include "library/LibraryReadAhead.h"

#include "library/FileUtil.h"

namespace {

constexpr std::uint64_t kMaxLibraryFile = UINT64_C(4) << 30;

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

void LibraryReadAhead::Start(const std::string& path) {
    path_ = path;
    // The thread's own failures, memory running out among them, come back to the taker.
    reading_ = std::async(std::launch::async, [path] {
        Reading reading;
        struct stat after {};
        if (::stat(path.c_str(), &reading.file) != 0) return reading;
        const auto bytes = lumo::ReadWholeFile(path, kMaxLibraryFile);
        // A stat that differs from the one taken before the read means the file was replaced or
        // written meanwhile, so the bytes are dropped.
        if (!bytes || ::stat(path.c_str(), &after) != 0 || !SameFile(reading.file, after))
            return reading;
        reading.read = true;
        reading.outcome.loaded =
            LoadLibrary(*bytes, reading.outcome.contents, reading.outcome.error);
        return reading;
    });
}

std::optional<LibraryReadAhead::Outcome> LibraryReadAhead::Take(const std::string& path,
                                                                const struct stat& now) {
    if (!reading_.valid()) return std::nullopt;
    Reading reading = reading_.get();
    if (!reading.read || path != path_ || !SameFile(reading.file, now)) return std::nullopt;
    return std::move(reading.outcome);
}
