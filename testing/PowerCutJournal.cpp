/*
 * Records file and name changes as they happen so that a simulated power cut can undo whatever no
 * flush made durable. Files are tracked by device and inode, so they are still found after a
 * rename. Before-change calls save what a change replaces: old bytes in a map, and old files as
 * hard links in an aside folder. Flushed() discards records that have become durable. Cut()
 * replays the rest backwards.
 */
#include "testing/PowerCutJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "testing/TempFolder.h"

namespace fs = std::filesystem;

namespace lumotest {
namespace {

std::optional<std::pair<dev_t, ino_t>> InodeOf(const std::string& path) {
    struct stat info {};
    // A path that cannot be stat'd yields no inode, and the caller then does nothing.
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return std::pair{info.st_dev, info.st_ino};
}

std::string FolderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

}  // namespace

PowerCutJournal::PowerCutJournal(std::string folder)
    : folder_(std::move(folder)), aside_(folder_ + "/.power-cut-aside") {
    fs::create_directories(aside_);
}

void PowerCutJournal::BeforeBytesChange(const std::string& access) {
    const auto inode = InodeOf(access);
    // Only the first change after a flush stores bytes. If a file was flushed with A and then gets
    // B and C written, A is kept before B, and nothing is stored before C.
    if (!inode || lastFlushedBytes_.contains(*inode)) return;
    struct stat info {};
    if (::stat(access.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    lastFlushedBytes_[*inode] = ReadFile(access);
}

void PowerCutJournal::Made(const std::string& access, const std::string& path) {
    const auto inode = InodeOf(access);
    if (!inode) return;
    // A new file's durable content is empty, so a cut empties it.
    lastFlushedBytes_[*inode] = std::string();
    if (!path.empty()) Named(path);
}

void PowerCutJournal::Named(const std::string& path) {
    Note({NameChange::NameMade, path, {}, {}, fs::is_directory(path), {}}, FolderOf(path));
}

std::string PowerCutJournal::KeepAside(const std::string& path) {
    struct stat info {};
    // A folder cannot be hard-linked, so it gets no token. Cut() then remakes it empty.
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return {};
    // The counter gives every kept file its own name in the aside folder.
    const std::string token = aside_ + "/" + std::to_string(++nextToken_);
    if (::link(path.c_str(), token.c_str()) != 0) return {};
    return token;
}

void PowerCutJournal::Forget(const std::string& token) {
    if (!token.empty()) ::unlink(token.c_str());
}

void PowerCutJournal::Removed(const std::string& path, const std::string& token, bool folder) {
    Note({NameChange::NameRemoved, path, {}, token, folder, {}}, FolderOf(path));
}

void PowerCutJournal::Renamed(const std::string& from, const std::string& to,
                              const std::string& token) {
    Note({NameChange::NameMoved, to, from, token, false, {}}, FolderOf(to));
}

void PowerCutJournal::Note(NameChange change, const std::string& folderOfName) {
    const auto folder = InodeOf(folderOfName);
    if (!folder) return;
    change.lastsWith = *folder;
    names_.push_back(std::move(change));
}

void PowerCutJournal::Flushed(const std::string& access) {
    const auto inode = InodeOf(access);
    if (!inode) return;
    if (fs::is_directory(access)) {
        // A folder flush makes every name change whose parent is that folder durable.
        std::erase_if(names_, [&](const NameChange& change) { return change.lastsWith == *inode; });
    } else {
        lastFlushedBytes_.erase(*inode);
    }
}

void PowerCutJournal::Cut() {
    std::error_code ignored;
    // Undoing newest first matters. After a→b then b→c, c goes back to b, then b to a.
    for (auto change = names_.rbegin(); change != names_.rend(); ++change) {
        switch (change->kind) {
            case NameChange::NameMade:
                fs::remove_all(change->path, ignored);
                break;
            case NameChange::NameRemoved:
                if (change->folder) {
                    fs::create_directory(change->path, ignored);
                } else if (!change->kept.empty()) {
                    fs::rename(change->kept, change->path, ignored);
                }
                break;
            case NameChange::NameMoved:
                fs::rename(change->path, change->from, ignored);
                // A file that the rename replaced returns to the target name.
                if (!change->kept.empty()) fs::rename(change->kept, change->path, ignored);
                break;
        }
    }
    names_.clear();
    // The files whose bytes had not lasted, wherever their names are now.
    for (auto entry = fs::recursive_directory_iterator(folder_, ignored);
         entry != fs::recursive_directory_iterator(); entry.increment(ignored)) {
        if (!entry->is_regular_file(ignored)) continue;
        const auto inode = InodeOf(entry->path().string());
        if (!inode) continue;
        const auto bytes = lastFlushedBytes_.find(*inode);
        if (bytes != lastFlushedBytes_.end()) WriteFile(entry->path(), bytes->second);
    }
    lastFlushedBytes_.clear();
    // This also drops kept links whose changes had become durable.
    fs::remove_all(aside_, ignored);
}

}  // namespace lumotest
