#pragma once

// What a power cut takes back. A file's bytes last once the file was flushed (fsync, fdatasync)
// after they were written; a name made, moved or removed lasts once its folder was flushed after
// that. Everything else is lost when the power goes: bytes go back to what was last flushed
// (nothing, for a file made since), names come back or go away. This is what POSIX promises and
// no more; real file systems often keep more.
//
// The tracer tells the journal of each change before it runs (so that what it replaces can be
// kept aside) and once it has run; Cut() then undoes what had not lasted.

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lumotest {

class PowerCutJournal {
public:
    // folder holds every file the work changes; what is kept aside goes into a folder inside it.
    explicit PowerCutJournal(std::string folder);

    // Before bytes of the file that access opens (a path or /proc/PID/fd/N) change: keeps the
    // bytes it had when last on disk, unless they are kept already.
    void BeforeBytesChange(const std::string& access);
    // A new, empty file was made (no name yet for an unnamed one).
    void Made(const std::string& access, const std::string& path);
    // A new name for what is there already: a folder made, a hard or symbolic link.
    void Named(const std::string& path);
    // Before path loses its name through an unlink or a rename onto it: keeps its file aside by
    // a hard link; the token goes to Removed or Renamed, or to Forget when the call failed.
    std::string KeepAside(const std::string& path);
    void Forget(const std::string& token);
    void Removed(const std::string& path, const std::string& token, bool folder);
    void Renamed(const std::string& from, const std::string& to, const std::string& token);
    // access was flushed: a file's bytes, or a folder's names, are on disk now.
    void Flushed(const std::string& access);

    // Undoes what had not reached the disk. The process that made the changes must be gone.
    void Cut();

private:
    using Inode = std::pair<dev_t, ino_t>;
    struct NameChange {
        enum Kind { NameMade, NameRemoved, NameMoved } kind;
        std::string path;  // the name made or removed, or the new name
        std::string from;  // the old name of a rename
        std::string kept;  // the file that was at path before, linked aside
        bool folder = false;
        Inode lastsWith{};  // the folder whose flush makes it last
    };

    void Note(NameChange change, const std::string& folderOfName);

    std::string folder_;
    std::string aside_;
    int nextToken_ = 0;
    std::map<Inode, std::string> lastFlushedBytes_;
    std::vector<NameChange> names_;
};

}  // namespace lumotest
