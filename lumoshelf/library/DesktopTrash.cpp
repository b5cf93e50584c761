#include "library/DesktopTrash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "library/FileUtil.h"
#include "library/SettingsPaths.h"

namespace fs = std::filesystem;

namespace lumo {
namespace {

// Names tried for one file before the trash counts as full of that name.
constexpr int kNameAttempts = 10000;
constexpr std::string_view kInfoSuffix = ".trashinfo";
// A record of ours holds a path and a date; anything much longer is not ours.
constexpr std::uint64_t kMostRecordBytes = 64 * 1024;

struct Trash {
    fs::path folder;  // holds "files" and "info"
    fs::path topdir;  // the volume's top for a volume's own trash; empty for the home trash
};

std::optional<dev_t> DeviceOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return info.st_dev;
}

// The volume of path, or of the nearest folder above it that exists.
std::optional<dev_t> DeviceOfNearest(fs::path path) {
    for (;;) {
        if (std::optional<dev_t> device = DeviceOf(path)) return device;
        if (path == path.parent_path() || path.empty()) return std::nullopt;
        path = path.parent_path();
    }
}

// The folder at the top of the volume that holds folder (a real path).
fs::path TopOfVolume(fs::path folder, dev_t device) {
    while (folder != folder.root_path()) {
        const fs::path up = folder.parent_path();
        if (DeviceOf(up) != device) break;
        folder = up;
    }
    return folder;
}

// True when a folder is there now, made with only this user's access when it was missing; a
// folder made is flushed into its parent, so that files moved into it outlast a power cut.
bool MakeFolder(const fs::path& folder, std::error_code& why) {
    if (::mkdir(folder.c_str(), 0700) == 0) {
        FlushFolderOf(folder.string());
        return true;
    }
    if (errno == EEXIST) return true;
    why.assign(errno, std::generic_category());
    return false;
}

// On a volume other users share, a trash must be a folder of this user's that no one else may
// change, and no link that could lead elsewhere.
bool IsOwnFolder(const fs::path& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The trash's "files" and "info" folders, made when missing, on the file's volume, where this
// process may add names.
bool HasItsFolders(const fs::path& trash, dev_t device, std::error_code& why) {
    for (const char* name : {"files", "info"}) {
        const fs::path folder = trash / name;
        if (!MakeFolder(folder, why)) return false;
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_dev != device ||
            ::access(folder.c_str(), W_OK | X_OK) != 0)
            return false;
    }
    return true;
}

std::optional<Trash> HomeTrash(dev_t device, std::error_code& why) {
    const fs::path dataHome = XdgFolder("XDG_DATA_HOME", ".local/share");
    const fs::path trash = dataHome / "Trash";
    std::error_code error;
    fs::create_directories(dataHome, error);
    if (!MakeFolder(trash, why) || !HasItsFolders(trash, device, why)) return std::nullopt;
    return Trash{trash, {}};
}

std::optional<Trash> VolumeTrash(const fs::path& folder, dev_t device, std::error_code& why) {
    const fs::path topdir = TopOfVolume(folder, device);
    const std::string uid = std::to_string(::getuid());
    const fs::path shared = topdir / ".Trash";
    struct stat info {};
    if (::lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)) {
        const fs::path mine = shared / uid;
        if (MakeFolder(mine, why) && IsOwnFolder(mine) && HasItsFolders(mine, device, why))
            return Trash{mine, topdir};
    }
    const fs::path mine = topdir / (".Trash-" + uid);
    if (MakeFolder(mine, why) && IsOwnFolder(mine) && HasItsFolders(mine, device, why))
        return Trash{mine, topdir};
    return std::nullopt;
}

// A file on the home trash's volume goes there or nowhere: the top of that volume is the system's
// and no place for a user's trash.
std::optional<Trash> FindTrash(const fs::path& folder, std::error_code& why) {
    const std::optional<dev_t> device = DeviceOf(folder);
    if (!device) return std::nullopt;
    const fs::path homeTrash = fs::path(XdgFolder("XDG_DATA_HOME", ".local/share")) / "Trash";
    if (DeviceOfNearest(homeTrash) == device) return HomeTrash(*device, why);
    return VolumeTrash(folder, *device, why);
}

// The path as a URL path: every byte but the unreserved ones and '/' as %XX.
std::string EscapedPath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') ||
                           std::string_view("-_.!~*'()/").find(char(c)) != std::string_view::npos;
        if (plain) {
            escaped += char(c);
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0xF];
        }
    }
    return escaped;
}

std::string LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The longest name of a file in the trash: its record's name, with ".trashinfo", must fit too.
std::size_t LongestNameIn(const Trash& trash) {
    const long most = ::pathconf((trash.folder / "info").c_str(), _PC_NAME_MAX);
    return (most > 0 ? static_cast<std::size_t>(most) : NAME_MAX) - kInfoSuffix.size();
}

// A record without its file in the trash, for the same place: a trashing of that file that
// ended before the file moved.
bool IsUnfinishedTrashingOf(const fs::path& infoPath, const fs::path& target,
                            const std::string& recorded) {
    struct stat taken {};
    if (::lstat(target.c_str(), &taken) == 0) return false;
    const auto text = ReadWholeFile(infoPath.string(), 64 * 1024);
    return text && text->find("\nPath=" + EscapedPath(recorded) + "\n") != std::string::npos;
}

// "Emma.lx", then "Emma.2.lx", "Emma.3.lx", ...: the extension stays last, so that the trash
// shows the file as what it is. A name longer than the trash takes loses the end of its stem.
std::string NameInTrash(const fs::path& name, int attempt, std::size_t longest) {
    std::string stem = name.stem().string();
    std::string extension = name.extension().string();
    // An extension that would leave the stem little room is cut with it.
    if (extension.size() > longest / 4) {
        stem += extension;
        extension.clear();
    }
    const std::string number = attempt == 1 ? "" : "." + std::to_string(attempt);
    return std::string(CutAtCharacter(stem, longest - number.size() - extension.size())) + number +
           extension;
}

std::optional<FileIdentity> IdentityOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

void SetFromErrno(std::error_code& error) { error.assign(errno, std::generic_category()); }

// A rename cannot go from one mount of a volume to another (a bind mount of it): a copy, checked
// against the file, takes the file's place, and then the file goes.
bool CopyThenRemove(const fs::path& from, const fs::path& to, std::error_code& error) {
    if (!CopyFileVerified(from.string(), to.string(), error)) return false;
    if (::unlink(from.c_str()) == 0) return true;
    SetFromErrno(error);
    ::unlink(to.c_str());
    return false;
}

// Moves a file to a name where nothing may be yet, on its volume; a file that came there meanwhile
// stays, and the error is file_exists.
bool MoveToFreeName(const fs::path& from, const fs::path& to, std::error_code& error) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EXDEV) return CopyThenRemove(from, to, error);
    if (errno != EINVAL && errno != ENOSYS) {
        SetFromErrno(error);
        return false;
    }
    // A volume that cannot refuse to replace a file: look first.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
        error = std::make_error_code(std::errc::file_exists);
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    SetFromErrno(error);
    return false;
}

// The record and the file at the trashed names are still those that MoveToTrash left there.
// When they are not, error is no_such_file_or_directory, or the reason a record that is there
// cannot be read now: trouble of the moment, which says nothing of whose record it is.
bool StillInTheTrash(const TrashedFile& trashed, std::error_code& error) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    if (!IsRegularFileNoFollow(trashed.infoPath)) return false;
    errno = 0;
    const std::optional<std::string> record = ReadWholeFile(trashed.infoPath, kMostRecordBytes);
    if (!record && errno != 0 && errno != ENOENT) SetFromErrno(error);
    return record == trashed.infoText && IdentityOf(trashed.trashedPath) == trashed.identity;
}

// Trouble of the moment, not a lasting lack of a trash.
bool IsPassingTrouble(const std::error_code& error) {
    for (const int passing : {EIO, ENOSPC, EDQUOT, ENOMEM, EINTR, EAGAIN, EMFILE, ENFILE})
        if (error.value() == passing) return true;
    return false;
}

// A file as it was named, and as it lies: in its folder's real path.
struct Place {
    fs::path given;
    fs::path folder;
    fs::path file;
};

std::optional<Place> PlaceOf(const std::string& path, std::error_code& error) {
    Place place;
    place.given = fs::absolute(path, error).lexically_normal();
    if (error) return std::nullopt;
    place.folder = fs::canonical(place.given.parent_path(), error);
    if (error) return std::nullopt;
    place.file = place.folder / place.given.filename();
    return place;
}

}  // namespace

std::optional<std::string> TrashFolderFor(const std::string& path, std::error_code* why) {
    std::error_code error;
    const std::optional<Place> place = PlaceOf(path, error);
    const std::optional<Trash> trash = place ? FindTrash(place->folder, error) : std::nullopt;
    if (why) *why = error;
    if (!trash) return std::nullopt;
    return trash->folder.string();
}

bool MoveToTrash(const std::string& path, TrashedFile& trashed, std::error_code& error) {
    const std::optional<Place> place = PlaceOf(path, error);
    if (!place) return false;
    const fs::path& file = place->file;
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
        SetFromErrno(error);
        return false;
    }
    std::error_code why;
    const std::optional<Trash> trash = FindTrash(place->folder, why);
    if (!trash) {
        // A failing disk is no reason to delete for good: only a volume that has no trash is.
        error =
            IsPassingTrouble(why) ? why : std::make_error_code(std::errc::operation_not_supported);
        return false;
    }
    // A volume's own trash names its files from the top of the volume, which may be mounted
    // elsewhere next time.
    const std::string recorded =
        trash->topdir.empty() ? file.string() : file.lexically_relative(trash->topdir).string();
    const std::string record =
        "[Trash Info]\nPath=" + EscapedPath(recorded) + "\nDeletionDate=" + LocalTimeNow() + "\n";
    const std::size_t longest = LongestNameIn(*trash);
    for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
        const std::string name = NameInTrash(file.filename(), attempt, longest);
        const fs::path infoPath = trash->folder / "info" / (name + std::string(kInfoSuffix));
        const fs::path target = trash->folder / "files" / name;
        // The record is made first, exclusively: it holds the name against another program that
        // trashes a file of the same name at the same moment, and it is on disk before the file
        // moves, so that a power cut never leaves a file in the trash without its way back.
        // It takes its name whole and on disk, never empty, and never over another record.
        std::error_code recording;
        std::string recordOnDisk = record;
        if (!WriteNewFileAtomically(infoPath.string(), record, recording)) {
            if (recording != std::errc::file_exists) {
                error = recording;
                return false;
            }
            // Another file's record keeps its name; this file's own earlier trashing, cut short
            // before the file moved, gives its name again.
            if (!IsUnfinishedTrashingOf(infoPath, target, recorded)) continue;
            recordOnDisk = ReadWholeFile(infoPath.string(), kMostRecordBytes).value_or(record);
        }
        if (!MoveToFreeName(file, target, error)) {
            ::unlink(infoPath.c_str());
            // A file of that name lies in the trash without its record: the next name.
            if (error == std::errc::file_exists) continue;
            return false;
        }
        trashed.originalPath = place->given.string();
        trashed.trashedPath = target.string();
        trashed.infoPath = infoPath.string();
        trashed.infoText = recordOnDisk;
        trashed.identity = IdentityOf(target).value_or(FileIdentity{});
        return true;
    }
    error = std::make_error_code(std::errc::file_exists);
    return false;
}

bool FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

bool RestoreFromTrash(const TrashedFile& trashed, std::error_code& error) {
    if (!StillInTheTrash(trashed, error)) return false;
    fs::create_directories(fs::path(trashed.originalPath).parent_path(), error);
    if (error || !MoveToFreeName(trashed.trashedPath, trashed.originalPath, error)) return false;
    ::unlink(trashed.infoPath.c_str());
    return true;
}

TrashedFile TrashedFileAsItLies(const std::string& originalPath, const std::string& trashedPath,
                                const std::string& infoPath) {
    TrashedFile trashed;
    trashed.originalPath = originalPath;
    trashed.trashedPath = trashedPath;
    trashed.infoPath = infoPath;
    trashed.infoText = ReadWholeFile(infoPath, kMostRecordBytes).value_or(std::string());
    trashed.identity = IdentityOf(trashedPath).value_or(FileIdentity{});
    return trashed;
}

}  // namespace lumo
