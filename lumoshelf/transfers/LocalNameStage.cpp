/*
 * Gives a transfer a local name it can hold: a send path that is too long becomes a numbered
 * symbolic link in the private temporary folder, and every receive gets a numbered name there,
 * which FinishReceive later moves onto the real path. The destructor removes any staged name.
 * MoveFileReplacing renames in place, or across file systems copies beside the target, flushes,
 * then renames.
 */
#include "transfers/LocalNameStage.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "library/FileUtil.h"
#include "lumolink/platform/PrivateTempDir.h"

namespace lumo {
namespace fs = std::filesystem;

namespace {

// Empty when there is no private folder.
std::string NextStageName() {
    // Shared by every stage in the process and atomic, so stages made at the same time get
    // different names.
    static std::atomic<unsigned> counter{0};
    const fs::path& folder = lumolink::PrivateTempDir();
    if (folder.empty()) return {};
    return (folder / ("stage-" + std::to_string(++counter))).string();
}

}  // namespace

LocalNameStage::LocalNameStage(const std::string& localPath, Direction direction)
    : localPath_(localPath), linkName_(localPath) {
    // A send path of at most 199 characters is used as is, so nothing is staged or removed later.
    if (direction == Direction::Send && localPath.size() <= kMaxLinkName) return;
    linkName_ = NextStageName();
    if (linkName_.empty()) {
        ok_ = false;
        error_ = std::make_error_code(std::errc::no_such_file_or_directory);
        return;
    }
    staged_ = true;
    if (direction == Direction::Send) {
        // The target is absolute because a relative one would resolve against the temporary
        // folder.
        fs::create_symlink(fs::absolute(localPath, error_), linkName_, error_);
        ok_ = !error_;
    }
}

LocalNameStage::~LocalNameStage() {
    if (!staged_) return;
    std::error_code ignored;
    fs::remove(linkName_, ignored);
}

bool LocalNameStage::FinishReceive() {
    return !staged_ || MoveFileReplacing(linkName_, localPath_, error_);
}

bool MoveFileReplacing(const fs::path& from, const fs::path& to, std::error_code& error) {
    fs::rename(from, to, error);
    // The new name lasts a power cut only once its folder is on disk; but the file is in place
    // now, and saying that it was not would be untrue.
    if (!error) {
        FlushFolderOf(to.string());
        return true;
    }
    if (error != std::errc::cross_device_link) return false;
    fs::path next = to;
    next += ".part";
    // The copy goes next to the target, e.g. book.lum.part, so the final rename stays on one file
    // system and replaces in one step.
    fs::copy_file(from, next, fs::copy_options::overwrite_existing, error);
    // Cleared so that a FlushToDisk failure that leaves errno at 0 is still reported, as EIO.
    errno = 0;
    if (!error && !FlushToDisk(next.string()))
        error = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
    if (!error) fs::rename(next, to, error);
    if (error) {
        std::error_code ignored;
        fs::remove(next, ignored);
        return false;
    }
    FlushFolderOf(to.string());
    std::error_code ignored;
    fs::remove(from, ignored);
    return true;
}

}  // namespace lumo
