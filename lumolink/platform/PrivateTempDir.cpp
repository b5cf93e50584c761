/*
 * Makes one folder per process under the system temporary directory the first time PrivateTempDir
 * is called, and keeps it in a function-local static. At normal exit the static's destructor
 * removes the folder and everything in it, but only in the process that made it. The two open
 * helpers pass O_NOFOLLOW, so a symbolic link at the path makes the open fail.
 */
#include "lumolink/platform/PrivateTempDir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <system_error>

namespace lumolink {
namespace {

class TempDirOwner {
public:
    TempDirOwner() {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error) return;
        std::string pattern = (base / "lumolink-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer itself; on failure path_ stays empty, which
        // PrivateTempDir's callers read as no folder.
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;  // mkdtemp makes it 0700
    }
    ~TempDirOwner() {
        // A forked child that exits normally must not take its parent's folder with it.
        std::error_code ignored;
        if (!path_.empty() && getpid() == creator_) std::filesystem::remove_all(path_, ignored);
    }
    TempDirOwner(const TempDirOwner&) = delete;
    TempDirOwner& operator=(const TempDirOwner&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    pid_t creator_ = getpid();
};

}  // namespace

const std::filesystem::path& PrivateTempDir() {
    static const TempDirOwner owner;
    return owner.Path();
}

int OpenForWritingNoFollow(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int OpenForReadingNoFollow(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace lumolink
