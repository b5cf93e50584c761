#pragma once

#include <optional>
#include <string>
#include <system_error>

namespace lumo {

// A file moved to the desktop's trash: where it was, where it is now, and the ".trashinfo" record
// with which the desktop's file manager can put it back too.
struct TrashedFile {
    std::string originalPath;
    std::string trashedPath;
    std::string infoPath;
};

// The trash that takes the file at path, by the freedesktop.org trash rules: the home trash
// ($XDG_DATA_HOME/Trash) for a file on the home trash's volume; for a file on another volume that
// volume's own trash, "$topdir/.Trash/$uid" when "$topdir/.Trash" is a sticky folder and not a
// link, else "$topdir/.Trash-$uid". The chosen trash and its "files" and "info" folders are made
// when they are missing. Nothing when no trash can take the file (a read-only volume, a trash
// that is not a folder of this user's), and then the file can only be deleted for good.
std::optional<std::string> TrashFolderFor(const std::string& path);

// Moves the file into its trash beside a ".trashinfo" record of where it was and when. False with
// the reason when no trash can take it or the move fails; the file then stays where it was.
bool MoveToTrash(const std::string& path, TrashedFile& trashed, std::error_code& error);

// Moves a trashed file back to where it was, making its folder when that is gone, and removes its
// record. False when another file is in its place now or the move fails; the file then stays in
// the trash.
bool RestoreFromTrash(const TrashedFile& trashed, std::error_code& error);

}  // namespace lumo
