// Opening and saving the library file: leftovers of writes that never ended removed, a damaged
// file told and set aside with the last good copy offered in its place, new files on disk before
// the library that names them, and the last good copy kept beside the library.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

#include "library/Checksum.h"
#include "library/FileUtil.h"
#include "library/LXLibraryDoc.h"
#include "library/LibraryFile.h"
#include "library/LibraryLeftovers.h"
#include "library/SettingsStore.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "library/Translation.h"

namespace fs = std::filesystem;
using lumo::Fill;
using lumo::Tr;

namespace {
constexpr std::uint64_t kMaxLibraryFile = UINT64_C(4) << 30;
// Far larger than any reader's markups; a larger file gets no checksum.
constexpr std::uint64_t kMaxMarkupFile = UINT64_C(64) << 20;
// The library file's version word, written as 1 whatever a file that was read held.
constexpr std::uint32_t kFileVersion = 1;

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::string Reason(int error) { return std::generic_category().message(error); }

}  // namespace

std::string CLXLibraryDoc::LastGoodCopyPath() const { return libraryPath_ + ".bak"; }

bool CLXLibraryDoc::OnOpenDocument(const std::string& libraryPath) {
    libraryPath_ = libraryPath;
    backed_ = false;
    lastSaved_.reset();
    verifiedFile_.reset();
    // Without the lock nothing stops another program from writing the library meanwhile.
    const CLXLibraryLock::Result lock = lock_.Acquire(libraryPath);
    heldElsewhere_ = lock == CLXLibraryLock::Result::HeldElsewhere;
    readOnly_ = lock != CLXLibraryLock::Result::Held;
    // The lock keeps every other save out: a save's temporary file is a leftover.
    if (!readOnly_) RemoveLeftoversOfSaves(libraryPath);

    // Only a library file that is surely not there is rebuilt; any other trouble with it fails
    // the open, so that a rebuilt library never replaces one that could not be reached.
    struct stat info {};
    if (::stat(libraryPath.c_str(), &info) != 0 && errno == ENOENT) {
        if (!Rebuild()) return false;
    } else if (!Load(info)) {
        return false;
    }
    if (readOnly_) {
        const std::string reason = heldElsewhere_
                                       ? MessageText(ids::kLibraryInUse) + " " + libraryPath
                                       : MessageText(ids::kLibraryNotLocked) + " " + libraryPath +
                                             ": " + lock_.LastError().message();
        ui_.ShowMessage(LXString(ids::kErrorCaption), reason, ILXLibraryUI::Icon::Exclamation);
    } else {
        RemoveLeftoversOfCopies();
        FinishPendingFileChanges();
        std::string autoAdd;
        if (settings_.ReadString("Data Locations", "AutoAddDir", autoAdd)) {
            ImportDirectory(autoAdd, true);
        } else if (const std::string problem = settings_.ReadProblem(); !problem.empty()) {
            ui_.ShowMessage(LXString(ids::kErrorCaption),
                            Fill(Tr("The auto-add folder was not looked at. %1"), {problem}),
                            ILXLibraryUI::Icon::Exclamation);
        }
        const std::string pending = std::exchange(pendingFile_, std::string());
        if (pending.empty() || OpenCommandLineFile(pending, true) == 0)
            ui_.UpdateAllViews(HINT_REBUILD, nullptr);
    }
    if (categories_.empty()) BuildCategoryList();
    return true;
}

bool CLXLibraryDoc::Rebuild() {
    std::string bookDir;
    if (!settings_.ReadString("Data Locations", "BookDir", bookDir)) {
        const std::string problem = settings_.ReadProblem();
        ui_.ShowMessage(
            LXString(ids::kErrorCaption),
            MessageText(ids::kNoLibraryDirValue) + (problem.empty() ? "" : " " + problem),
            ILXLibraryUI::Icon::Stop);
        return false;
    }
    backed_ = true;
    ScanLibraryTree(bookDir);
    BuildCategoryList();
    Save();
    return true;
}

bool CLXLibraryDoc::Load(const struct stat& info) {
    LibraryContents contents;
    bool loaded = false;
    if (auto ahead = readAhead_.Take(libraryPath_, info)) {
        loadError_ = ahead->error;
        loaded = ahead->loaded;
        contents = std::move(ahead->contents);
    } else {
        errno = 0;
        const auto bytes = lumo::ReadWholeFile(libraryPath_, kMaxLibraryFile);
        if (!bytes) {
            // Not damage: a file that cannot be read now stays as it is.
            loadError_ =
                Fill(Tr("the library file cannot be read: %1"), {Reason(errno != 0 ? errno : EIO)});
            return false;
        }
        loaded = LoadLibrary(*bytes, contents, loadError_);
    }
    if (!loaded) return OpenDamaged(loadError_);
    const std::vector<FileChecksum> markups = contents.markupChecksums;
    Take(std::move(contents));
    verifiedFile_ = info;
    if (!readOnly_) CheckMarkupFiles(markups);
    return true;
}

std::string CLXLibraryDoc::LastGoodMarkupPath(const std::string& markup) const {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x-", lumo::Crc32c(markup));
    return (fs::path(libraryPath_).parent_path() / ".last-good-markups" /
            (crc + fs::path(markup).filename().string()))
        .string();
}

void CLXLibraryDoc::CheckMarkupFiles(const std::vector<FileChecksum>& recorded) {
    // A file whose time is still the one recorded was changed by no program: bytes that no
    // longer match were changed by the disk. Its checksum stays as recorded, so that the damaged
    // bytes never become its last good copy and the next open tells them again.
    std::vector<std::pair<std::string, std::string>> damaged;  // path, last good copy
    for (const FileChecksum& file : recorded) {
        struct stat info {};
        if (::stat(file.path.c_str(), &info) != 0 ||
            std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec != file.modified)
            continue;
        const auto bytes = lumo::ReadWholeFile(file.path, kMaxMarkupFile);
        if (!bytes || (bytes->size() == file.size && lumo::Crc32c(*bytes) == file.crc)) continue;
        const auto copy = lumo::ReadWholeFile(LastGoodMarkupPath(file.path), kMaxMarkupFile);
        const bool good = copy && copy->size() == file.size && lumo::Crc32c(*copy) == file.crc;
        damaged.emplace_back(file.path, good ? *copy : std::string());
    }
    if (damaged.empty()) return;
    std::string list;
    bool anyCopy = false;
    for (const auto& [path, copy] : damaged) {
        list += "\n" + (copy.empty() ? Fill(Tr("%1 (no good copy is kept)"), {path}) : path);
        anyCopy = anyCopy || !copy.empty();
    }
    const std::string told =
        Tr("These markup files were damaged on the disk since the library was last saved:") + list;
    if (!anyCopy) {
        ui_.ShowMessage(LXString(ids::kErrorCaption), told, ILXLibraryUI::Icon::Exclamation);
        return;
    }
    if (!ui_.AskYesNo(LXString(ids::kErrorCaption),
                      told + "\n" +
                          Tr("Put back their last good copies? The damaged files are kept beside "
                             "them, with \".damaged\" and the date added to their names.")))
        return;
    std::string failed;
    for (const auto& [path, copy] : damaged) {
        if (copy.empty()) continue;
        const std::string aside = SetAside(path);
        std::error_code error;
        if (aside.empty()) {
            failed += "\n" + path + ": " + Reason(errno);
        } else if (!lumo::WriteFileAtomically(path, copy, error)) {
            failed += "\n" + path + ": " + error.message();
            if (lumo::IsSurelyMissing(path)) ::rename(aside.c_str(), path.c_str());
        }
    }
    if (!failed.empty())
        ui_.ShowMessage(
            LXString(ids::kErrorCaption),
            Tr("These markup files could not be put back, and stay as they are:") + failed,
            ILXLibraryUI::Icon::Stop);
}

void CLXLibraryDoc::Take(LibraryContents&& contents) {
    lastSaved_ = SavedBytes{contents.fileSize, contents.fileCrc};
    cards_ = std::move(contents.cards);
    filter_ = std::move(contents.filter);
    categories_ = std::move(contents.categories);
    markupChecksums_.clear();
    for (FileChecksum& file : contents.markupChecksums)
        markupChecksums_.emplace(file.path, std::move(file));
    IndexesChanged();
    backed_ = true;
}

std::string CLXLibraryDoc::SetDamagedFileAside() { return SetAside(libraryPath_); }

std::string CLXLibraryDoc::SetAside(const std::string& path) {
    const std::string stamp = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
        return std::string(text);
    }();
    std::string aside = path + ".damaged-" + stamp;
    for (int n = 2; !lumo::IsSurelyMissing(aside); ++n)
        aside = path + ".damaged-" + stamp + "-" + std::to_string(n);
    // A second name keeps the file where it is until a whole one replaces it; a file system
    // without hard links gets the file moved instead.
    if (::link(path.c_str(), aside.c_str()) != 0 && ::rename(path.c_str(), aside.c_str()) != 0)
        return {};
    lumo::FlushFolderOf(path);
    return aside;
}

bool CLXLibraryDoc::OpenDamaged(const std::string& reason) {
    // Another program holds the library: it is not this one's to set aside.
    if (readOnly_) return false;
    const auto copy = lumo::ReadWholeFile(LastGoodCopyPath(), kMaxLibraryFile);
    LibraryContents good;
    std::string copyError;
    const bool haveCopy = copy && LoadLibrary(*copy, good, copyError);
    const std::string told =
        Fill(Tr("The library file %1 is damaged (%2)."), {libraryPath_, reason});
    if (haveCopy) {
        const std::string question =
            told + " " +
            Fill(lumo::TrN("Its last good copy, %1, holds %2 title. Open the last good copy "
                           "instead? The damaged file is kept beside it, with \".damaged\" and "
                           "the date added to its name.",
                           "Its last good copy, %1, holds %2 titles. Open the last good copy "
                           "instead? The damaged file is kept beside it, with \".damaged\" and "
                           "the date added to its name.",
                           good.cards.size()),
                 {LastGoodCopyPath(), std::to_string(good.cards.size())});
        if (!ui_.AskYesNo(LXString(ids::kErrorCaption), question)) return false;
        const std::string aside = SetDamagedFileAside();
        std::error_code error;
        if (aside.empty() || !lumo::WriteFileAtomically(libraryPath_, *copy, error)) {
            loadError_ = Fill(Tr("the last good copy could not be put in place: %1"),
                              {aside.empty() ? Reason(errno) : error.message()});
            if (!aside.empty() && lumo::IsSurelyMissing(libraryPath_))
                ::rename(aside.c_str(), libraryPath_.c_str());
            return false;
        }
        loadError_.clear();
        Take(std::move(good));
        struct stat info {};
        if (::stat(libraryPath_.c_str(), &info) == 0) verifiedFile_ = info;
        ui_.ShowMessage(
            LXString(ids::kErrorCaption),
            Fill(Tr("The last good copy of the library is open. The damaged file is kept as %1."),
                 {aside}),
            ILXLibraryUI::Icon::Information);
        return true;
    }
    const std::string question =
        told + " " +
        Tr("There is no good copy of it. Build the library anew from the editions and markups in "
           "the book folder? Categories of your own are not in the editions and are lost. The "
           "damaged file is kept beside it, with \".damaged\" and the date added to its name.");
    if (!ui_.AskYesNo(LXString(ids::kErrorCaption), question)) return false;
    const std::string aside = SetDamagedFileAside();
    if (aside.empty()) {
        loadError_ = Fill(Tr("the damaged file could not be set aside: %1"), {Reason(errno)});
        return false;
    }
    loadError_.clear();
    return Rebuild();
}

void CLXLibraryDoc::OnCloseDocument() {
    for (size_t i = cards_.size(); i-- > 0;)
        if (cards_[i].temporary) cards_.erase(cards_.begin() + static_cast<long>(i));
    IndexesChanged();
    Save();
    lock_.Release();
}

bool CLXLibraryDoc::FlushNewFiles(std::string& failed, std::error_code& error) {
    std::set<std::string> folders;
    for (const std::string& file : newFiles_) {
        if (lumo::IsSurelyMissing(file)) continue;
        if (!lumo::FlushToDisk(file)) {
            failed = file;
            error.assign(errno, std::generic_category());
            return false;
        }
        folders.insert(fs::path(file).parent_path().string());
    }
    for (const std::string& folder : folders) {
        if (!lumo::FlushToDisk(folder)) {
            failed = folder;
            error.assign(errno, std::generic_category());
            return false;
        }
    }
    newFiles_.clear();
    return true;
}

void CLXLibraryDoc::KeepLastGoodCopy() {
    // The file read at the open, and found whole, is the last good copy until the next open; a
    // hard link keeps it without copying a byte once a save puts a new file in its place.
    if (!verifiedFile_) return;
    struct stat now {};
    const bool unchanged = ::stat(libraryPath_.c_str(), &now) == 0 && SameFile(now, *verifiedFile_);
    verifiedFile_.reset();
    if (!unchanged) return;
    const std::string temporary = lumo::TemporaryNameBeside(libraryPath_);
    if (::link(libraryPath_.c_str(), temporary.c_str()) != 0) return;
    // A rename between two names of one file does nothing: the temporary name goes either way.
    ::rename(temporary.c_str(), LastGoodCopyPath().c_str());
    ::unlink(temporary.c_str());
}

bool CLXLibraryDoc::SaveQuietly(std::string& failure) {
    failure.clear();
    if (!backed_ || readOnly_ || libraryPath_.empty()) {
        if (!refusalShown_ && !readOnly_) {
            refusalShown_ = true;
            failure = MessageText(ids::kUnreadableLibrary) + " " + libraryPath_;
        }
        return false;
    }
    const std::string bytes =
        SealLibrary(StoreLibrary(cards_, kFileVersion, filter_, categories_), MarkupChecksums());
    const SavedBytes saved{bytes.size(), lumo::Crc32c(bytes)};
    // What is on disk already costs no write, and no save that could fail.
    if (lastSaved_ == saved && newFiles_.empty()) return true;
    std::string failed = libraryPath_;
    std::error_code error;
    bool written = FlushNewFiles(failed, error);
    if (written) {
        KeepLastGoodCopy();
        written = lumo::WriteFileAtomically(libraryPath_, bytes, error);
    }
    if (written) {
        lastSaved_ = saved;
        return true;
    }
    // The document keeps every change, so the next save writes them all.
    failure = MessageText(ids::kLibraryNotSaved) + " " + failed + ": " + error.message();
    return false;
}

void CLXLibraryDoc::TellSaveFailure(const std::string& failure) {
    if (!failure.empty())
        ui_.ShowMessage(LXString(ids::kErrorCaption), failure, ILXLibraryUI::Icon::Stop);
}

bool CLXLibraryDoc::Save() {
    std::string failure;
    if (SaveQuietly(failure)) return true;
    TellSaveFailure(failure);
    return false;
}

std::vector<FileChecksum> CLXLibraryDoc::MarkupChecksums() {
    std::vector<FileChecksum> files;
    for (const CLXCard& card : cards_) {
        for (const CLXMarkup& markup : card.markups) {
            struct stat info {};
            if (::stat(markup.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
            const std::int64_t modified =
                std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
            FileChecksum& known = markupChecksums_[markup.path];
            // Only a program gives a file a new time: new bytes under the recorded time are
            // damage, which the open tells, never a new last good copy.
            if (known.path.empty() || known.modified != modified) {
                const auto bytes = lumo::ReadWholeFile(markup.path, kMaxMarkupFile);
                if (!bytes) {
                    markupChecksums_.erase(markup.path);
                    continue;
                }
                known = {markup.path, bytes->size(), modified, lumo::Crc32c(*bytes)};
                // The file as the library takes it is its last good copy from now on.
                std::error_code error;
                const std::string copy = LastGoodMarkupPath(markup.path);
                std::filesystem::create_directories(fs::path(copy).parent_path(), error);
                lumo::WriteFileAtomically(copy, *bytes, error);
            }
            files.push_back(known);
        }
    }
    return files;
}

void CLXLibraryDoc::RemoveLeftoversOfCopies() {
    std::set<std::string> folders;
    std::string bookDir;
    if (settings_.ReadString("Data Locations", "BookDir", bookDir)) {
        folders.insert(bookDir);
        std::error_code error;
        for (auto entry = fs::directory_iterator(bookDir, error); entry != fs::directory_iterator();
             entry.increment(error))
            if (entry->is_directory(error) && !entry->is_symlink(error))
                folders.insert(entry->path().string());
    }
    const auto folderOf = [&](const std::string& path) {
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0) folders.emplace(path, 0, slash);
    };
    folderOf(LastGoodMarkupPath("markup"));
    for (const CLXCard& card : cards_) {
        folderOf(card.storedPath);
        for (const CLXMarkup& markup : card.markups) folderOf(markup.path);
    }
    for (const std::string& folder : folders) RemoveLeftoversInBookFolder(folder);
    RemoveLeftoversOfSettings(settings_.Path());
}
