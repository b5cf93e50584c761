#pragma once

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>
#include <system_error>

namespace lumo {

// Which file a name led to at one moment: another file put at the same name later differs.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileIdentity& other) const;
};

// A file moved to the desktop's trash: where it was, where it is now, and the ".trashinfo" record
// with which the desktop's file manager can put it back too; with the record's text and the
// file's identity in the trash, so that only this file comes back.
struct TrashedFile {
    std::string originalPath;
    std::string trashedPath;
    std::string infoPath;
    std::string infoText;
    FileIdentity identity;
};

// The trash that takes the file at path, by the freedesktop.org trash rules: the home trash
// ($XDG_DATA_HOME/Trash) for a file on the home trash's volume; for a file on another volume that
// volume's own trash, "$topdir/.Trash/$uid" when "$topdir/.Trash" is a sticky folder and not a
// link, else "$topdir/.Trash-$uid". The chosen trash and its "files" and "info" folders are made
// when they are missing (and flushed into their parents). Nothing when no trash can take the
// file (a read-only volume, a trash that is not a folder of this user's), and then the file can
// only be deleted for good; why then holds the system's reason when a folder could not be made
// or examined.
std::optional<std::string> TrashFolderFor(const std::string& path, std::error_code* why = nullptr);

// Moves the file into its trash beside a ".trashinfo" record of where it was and when. A name too
// long for the trash beside its record is shortened there, its extension kept. A trash on the
// file's volume that a rename cannot reach (a bind mount of it) gets a copy, checked against the
// file before the file goes. False with the reason when no trash can take it or the move fails;
// the file then stays where it was.
bool MoveToTrash(const std::string& path, TrashedFile& trashed, std::error_code& error);

// Moves a trashed file back to where it was, making its folder when that is gone, and removes its
// record. Only the file that MoveToTrash put there comes back: when the record or the file in the
// trash is another now (the trash was emptied, and another program put a file of the same name
// there), the error is no_such_file_or_directory and everything stays as it is. False too when
// another file is in its place now (file_exists) or the move fails; the file then stays in the
// trash.
bool RestoreFromTrash(const TrashedFile& trashed, std::error_code& error);

// A file in the trash as it lies now, with its record: what a list of files to bring back, written
// before a crash, gives RestoreFromTrash.
TrashedFile TrashedFileAsItLies(const std::string& originalPath, const std::string& trashedPath,
                                const std::string& infoPath);

}  // namespace lumo
