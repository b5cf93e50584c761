#include "transfers/LocalNameStage.h"

#include <unistd.h>

#include <atomic>

#include "library/FileUtil.h"
#include "lumolink/platform/PrivateTempDir.h"

namespace lumo {
namespace fs = std::filesystem;

namespace {

// Empty when there is no private folder.
std::string NextStageName() {
    static std::atomic<unsigned> counter{0};
    const fs::path& folder = lumolink::PrivateTempDir();
    if (folder.empty()) return {};
    return (folder / ("stage-" + std::to_string(++counter))).string();
}

}  // namespace

LocalNameStage::LocalNameStage(const std::string& localPath, Direction direction)
    : localPath_(localPath), linkName_(localPath) {
    if (direction == Direction::Send && localPath.size() <= kMaxLinkName) return;
    linkName_ = NextStageName();
    if (linkName_.empty()) {
        ok_ = false;
        return;
    }
    staged_ = true;
    if (direction == Direction::Send) {
        std::error_code error;
        fs::create_symlink(fs::absolute(localPath, error), linkName_, error);
        ok_ = !error;
    }
}

LocalNameStage::~LocalNameStage() {
    if (!staged_) return;
    std::error_code ignored;
    fs::remove(linkName_, ignored);
}

bool LocalNameStage::FinishReceive() {
    return !staged_ || MoveFileReplacing(linkName_, localPath_);
}

bool MoveFileReplacing(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    // The new name lasts a power cut only once its folder is on disk.
    if (!error) return FlushFolderOf(to.string());
    if (error != std::errc::cross_device_link) return false;
    fs::path next = to;
    next += ".part";
    fs::copy_file(from, next, fs::copy_options::overwrite_existing, error);
    if (!error && !FlushToDisk(next.string())) error = std::make_error_code(std::errc::io_error);
    if (!error) fs::rename(next, to, error);
    if (!error && !FlushFolderOf(to.string())) error = std::make_error_code(std::errc::io_error);
    if (error) {
        std::error_code ignored;
        fs::remove(next, ignored);
        return false;
    }
    fs::remove(from, error);
    return true;
}

}  // namespace lumo
