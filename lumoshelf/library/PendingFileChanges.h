#pragma once

// File changes that a save of the library decides. The files of deleted titles go once the
// library without the titles is saved; an import's sources go once the library that names their
// copies is; a deletion taken back brings its files out of the trash once the library names them
// again. The list of such changes is written beside the library before that save and removed
// once they are done, so that the next open finishes what a killed process or a power cut left
// undone, as the library file saved (or not saved) says: a title's card and its files never part.

#include <functional>
#include <string>
#include <system_error>
#include <vector>

struct PendingFileChange {
    enum class Kind {
        Trash,             // a deleted title's file: to the trash, once no card names it
        TrashElseForGood,  // the same, deleted for good where no trash takes it
        ForGood,           // the same, deleted for good
        DeleteSource,      // an imported file: deleted once a card names its copy, path
        Restore,           // a file in the trash: back to path once a card names path
    };
    Kind kind = Kind::Trash;
    std::string path;    // the title's file; an import's copy; where a restored file goes
    std::string source;  // the imported file; the file in the trash
    std::string record;  // the restored file's ".trashinfo"
    bool operator==(const PendingFileChange&) const = default;
};

class PendingFileChanges {
public:
    // The list of the library at libraryPath lies beside it, named "<library>.pending".
    explicit PendingFileChanges(std::string libraryPath);

    // Writes the list, flushed to disk; false with the system's reason when it could not be.
    bool Record(const std::vector<PendingFileChange>& changes, std::error_code& error);
    // The list on disk, empty when there is none (or it cannot be read).
    std::vector<PendingFileChange> Read() const;
    // All is done: the list goes.
    void Done();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Whether the change is due, given which files the library's cards name now.
bool IsDue(const PendingFileChange& change, const std::function<bool(const std::string&)>& named);
