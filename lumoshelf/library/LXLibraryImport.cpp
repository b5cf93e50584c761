// Adding titles to the library: single files, folders, the book directory tree.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "library/EditionFile.h"
#include "library/FileUtil.h"
#include "library/LXCardErrors.h"
#include "library/LXLibraryDoc.h"
#include "library/SettingsStore.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "library/Translation.h"

namespace fs = std::filesystem;

namespace {
constexpr size_t kSystemImageHeadSize = 77;
constexpr size_t kSystemImageTypeOffset = 66;

struct DirectoryEntry {
    std::string path;
    bool isDirectory;
};

// The entries of a folder in the order the system lists them; symbolic links are neither
// followed into nor taken as files. A folder that cannot be read leaves its reason in error.
std::vector<DirectoryEntry> ListDirectory(const std::string& directory, int* error = nullptr) {
    std::vector<DirectoryEntry> entries;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
    if (!dir) {
        if (error) *error = errno;
        return entries;
    }
    while (dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = (fs::path(directory) / name).string();
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode))
            entries.push_back({std::move(path), S_ISDIR(info.st_mode)});
    }
    return entries;
}

bool IsMarkupExtension(const std::string& extension) {
    return extension == ".la" || extension == ".lh" || extension == ".ln";
}

std::string TitleLines(const CLXCard& card) {
    return LXString(ids::kTitle) + ":\t\t" + card.title + "\n" + LXString(ids::kAuthor) + ":\t\t" +
           card.author + "\n";
}

}  // namespace

int CLXLibraryDoc::AddTitleFromFile(const std::string& path, bool notify) {
    lastAddFailure_.clear();
    {
        CLXEditionFile file(path);
        std::string head;
        if (file.IsOpen()) {
            if (file.ReadAt(0, kEditionHeaderSize, head) != CLXEditionFile::Read::Ok) {
                if (notify)
                    ui_.ShowMessage(LXString(ids::kNewTitleCaption),
                                    MessageText(ids::kCantReadTitleHeader),
                                    ILXLibraryUI::Icon::Exclamation);
                return 0;
            }
            if (LittleEndian32(head, 0) == kSystemImageMagic)
                return SendSystemImage(path, head, notify);
        }
    }

    CLXCard card;
    if (card.ReadFromEdition(path) != CARD_OK) {
        lastAddFailure_ = MessageForCardError(card).text;
        if (notify) ui_.UpdateAllViews(HINT_ADD_FAILED, &card);
        return 0;
    }
    const int existing = FindCard(card.username, card.url);
    if (existing < 0) {
        // Two identities may map to one stored file name; the second must not replace the first.
        std::string target;
        if (card.StoredPathInBookDir(settings_, target) == CARD_OK) {
            const int holder = CardHoldingPath(target);
            if (holder >= 0 && !cards_[static_cast<size_t>(holder)].SameIdentity(card)) {
                card.lastError = CARD_ERR_COPY;
                lastAddFailure_ = MessageForCardError(card).text;
                if (notify) ui_.UpdateAllViews(HINT_ADD_FAILED, &card);
                return 0;
            }
        }
        if (card.CopyToBookDir(path, settings_) != CARD_OK) {
            lastAddFailure_ = MessageForCardError(card).text;
            if (notify) ui_.UpdateAllViews(HINT_ADD_FAILED, &card);
            return 0;
        }
        if (FileCard(card) != 0) return 0;
        newFiles_.push_back(card.storedPath);
        lastAddedIndex_ = GetCardCount();
        AppendCard(card);
        if (notify) {
            // The views show the new title before a failed save is told.
            std::string failure;
            SaveQuietly(failure);
            ui_.UpdateAllViews(HINT_TITLE_ADDED, &cards_.back());
            TellSaveFailure(failure);
        }
        return 1;
    }

    CLXCard stored = cards_[static_cast<size_t>(existing)];
    if (stored.CheckPresence() &&
        !ui_.AskYesNo(LXString(ids::kOverwriteCaption),
                      LXString(ids::kReinstallQuestion) + TitleLines(stored)))
        return 0;
    if (stored.CopyToBookDir(path, settings_) != CARD_OK) {
        lastAddFailure_ = MessageForCardError(stored).text;
        if (notify) ui_.UpdateAllViews(HINT_REINSTALL_FAILED, &stored);
        return 0;
    }
    SetCard(existing, stored);
    lastAddedIndex_ = existing;
    if (notify) ui_.UpdateAllViews(HINT_REINSTALLED, &cards_[static_cast<size_t>(existing)]);
    return 1;
}

int CLXLibraryDoc::SendSystemImage(const std::string& path, const std::string& head, bool notify) {
    if (head.size() < kSystemImageHeadSize) {
        if (notify)
            ui_.ShowMessage(LXString(ids::kNewTitleCaption), MessageText(ids::kCantReadTitleHeader),
                            ILXLibraryUI::Icon::Exclamation);
        return 0;
    }
    SystemImageTransfer transfer;
    transfer.path = path;
    transfer.fileType =
        SystemImageFileType(static_cast<unsigned char>(head[kSystemImageTypeOffset]));
    const int result = sender_ ? sender_->SendFile(transfer) : -1;
    if (result == 0) return 1;
    if (notify) {
        const std::string name = sender_ ? sender_->ResultName(result) : std::string();
        ui_.ShowMessage(LXString(ids::kNewTitleCaption),
                        MessageText(ids::kAddTitleFailed) + (name.empty() ? "" : "\n" + name),
                        ILXLibraryUI::Icon::Stop);
    }
    return 0;
}

std::optional<std::string> CLXLibraryDoc::ImportMarkupBesideItsCard(const std::string& path,
                                                                    std::string& failure) {
    const std::string base = lumo::BareFileName(path);
    for (const CLXCard& card : cards_) {
        if (card.storedPath.empty() ||
            !lumo::EqualsNoCase(lumo::BareFileName(card.storedPath), base))
            continue;
        const std::string target =
            (fs::path(card.storedPath).parent_path() / lumo::LastNamePart(path)).string();
        // A copy, not a move: the source stays until the library that names the copy is saved.
        std::error_code error;
        const bool same = lumo::SamePath(target, path);
        if (!same && !lumo::CopyFileIntoPlace(path, target, error)) {
            failure = target + ": " + error.message();
            return std::nullopt;
        }
        if (!same) newFiles_.push_back(target);
        CLXMarkup markup;
        if (markup.SetFromPath(target) == 0) pendingMarkups_.push_back(markup);
        if (same) return std::nullopt;
        return target;
    }
    return std::nullopt;
}

int CLXLibraryDoc::ImportDirectory(const std::string& directory, bool removeImported) {
    int unreadable = 0;
    const std::vector<DirectoryEntry> entries = ListDirectory(directory, &unreadable);
    if (unreadable != 0 && removeImported) {
        ui_.ShowMessage(LXString(ids::kNewTitleCaption),
                        lumo::Fill(lumo::Tr("The folder %1 could not be read: %2"),
                                   {directory, std::generic_category().message(unreadable)}),
                        ILXLibraryUI::Icon::Exclamation);
        return kFolderUnreadable;
    }
    // An import that removes its sources is whole or nothing: when its library cannot be saved,
    // the library in hand is again the one on disk, and the sources stay for the next import.
    const bool undoable = removeImported && !entries.empty();
    const std::vector<CLXCard> cardsBefore = undoable ? cards_ : std::vector<CLXCard>();
    const std::size_t categoriesBefore = categories_.size();
    std::vector<PendingFileChange> imported;  // sources whose titles the library holds now
    std::vector<std::string> markupFiles;
    std::vector<std::string> books;
    std::vector<std::pair<std::string, std::string>> refused;  // each with its reason
    for (const DirectoryEntry& entry : entries) {
        if (entry.isDirectory) continue;
        const std::string extension = lumo::LowerExtension(entry.path);
        if (IsMarkupExtension(extension)) {
            if (removeImported) {
                markupFiles.push_back(entry.path);
            } else {
                CLXMarkup markup;
                if (markup.SetFromPath(entry.path) == 0) pendingMarkups_.push_back(markup);
            }
        } else if (extension == ".lx") {
            lastAddedIndex_ = -1;
            if (AddTitleFromFile(entry.path, false) != 1) {
                refused.emplace_back(entry.path, lastAddFailure_);
            } else if (removeImported && lastAddedIndex_ >= 0 && CardHoldingPath(entry.path) < 0) {
                imported.push_back({PendingFileChange::Kind::DeleteSource,
                                    CardAt(lastAddedIndex_).storedPath,
                                    entry.path,
                                    {}});
            }
        } else if (extension == ".epub" && removeImported) {
            books.push_back(entry.path);
        }
    }
    if (!removeImported) return static_cast<int>(refused.size());
    // Books become editions, all at once; each added book goes as its edition does.
    for (const EditionResult& book : BuildBatch(books)) {
        if (!book.added)
            refused.emplace_back(book.source, book.reason);
        else
            imported.push_back(
                {PendingFileChange::Kind::DeleteSource, book.storedPath, book.source, {}});
    }

    // Markups go beside their editions (all editions of the folder are in by now); markups
    // that belong to no title stay where they are.
    for (const std::string& path : markupFiles) {
        std::string failure;
        if (const auto copy = ImportMarkupBesideItsCard(path, failure)) {
            imported.push_back({PendingFileChange::Kind::DeleteSource, *copy, path, {}});
        } else if (!failure.empty()) {
            refused.emplace_back(path, failure);
        }
    }
    ApplyPendingMarkups();
    const int notAdded = static_cast<int>(refused.size());
    if (!refused.empty()) ReportRefusedImports(refused);
    // The sources go only once the library that holds their copies is on disk, copies included;
    // the list of them beside the library lets the next open finish that after a crash.
    if ((!imported.empty() && !RecordPending(imported)) || !Save()) {
        PendingFileChanges(libraryPath_).Done();
        if (!undoable) return notAdded;
        cards_ = cardsBefore;
        categories_.resize(categoriesBefore);
        pendingMarkups_.clear();
        IndexesChanged();
        return static_cast<int>(refused.size() + imported.size());
    }
    if (imported.empty()) return notAdded;
    std::string kept;
    for (const PendingFileChange& file : imported)
        if (lumo::IsRegularFileNoFollow(file.source) && ::unlink(file.source.c_str()) != 0)
            kept += "\n" + file.source + ": " + std::generic_category().message(errno);
    // Sources that came back after a power cut would be imported again.
    lumo::FlushToDisk(directory);
    if (kept.empty()) {
        PendingFileChanges(libraryPath_).Done();
    } else {
        // The list stays: the next open removes them, as the library now holds their titles.
        ui_.ShowMessage(LXString(ids::kNewTitleCaption),
                        lumo::Tr("These files are in the library now, but could not be removed "
                                 "from the folder; they will be when the library next opens:") +
                            kept,
                        ILXLibraryUI::Icon::Information);
    }
    return notAdded;
}

void CLXLibraryDoc::ReportRefusedImports(
    const std::vector<std::pair<std::string, std::string>>& refused) {
    std::string text = MessageText(ids::kAutoAddFilesLeft);
    for (const auto& [path, given] : refused) {
        std::string reason = given;
        if (reason.empty()) {
            CLXCard card;
            card.ReadFromEdition(path);
            if (card.lastError != CARD_OK) reason = MessageForCardError(card).text;
        }
        text += "\n" + path + (reason.empty() ? std::string() : " (" + reason + ")");
    }
    if (const std::string problem = settings_.ReadProblem(); !problem.empty())
        text += "\n" + problem;
    ui_.ShowMessage(LXString(ids::kNewTitleCaption), text, ILXLibraryUI::Icon::Exclamation);
}

int CLXLibraryDoc::ScanLibraryTree(const std::string& directory) {
    struct Walker {
        CLXLibraryDoc& doc;
        void Walk(const std::string& folder) {
            for (const DirectoryEntry& entry : ListDirectory(folder))
                if (entry.isDirectory) Walk(entry.path);
            doc.ImportDirectory(folder, false);
        }
    };
    Walker{*this}.Walk(directory);
    return ApplyPendingMarkups();
}
