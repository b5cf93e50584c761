#include "library/LXLibraryDoc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <unordered_set>

#include "library/FileUtil.h"
#include "library/LibraryFile.h"
#include "library/PendingFileChanges.h"
#include "library/ReaderTitleList.h"
#include "library/SettingsStore.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "library/Translation.h"

namespace fs = std::filesystem;

namespace {
// Stored paths are absolute and normal already; only other paths pay for normalising.
std::string PathKey(const std::string& path) {
    if (!path.empty() && path.front() == '/' && path.find("/.") == std::string::npos &&
        path.find("//") == std::string::npos && path.back() != '/')
        return path;
    std::error_code error;
    return fs::absolute(path, error).lexically_normal().string();
}

// The files deleting a title takes: its edition file and, with the card, its markup files.
std::vector<std::string> FilesOfTitle(CLXCard card, bool withMarkups) {
    std::vector<std::string> files;
    if (card.CheckPresence()) files.push_back(card.storedPath);
    if (withMarkups) {
        for (const CLXMarkup& markup : card.markups) {
            struct stat info {};
            if (::lstat(markup.path.c_str(), &info) == 0) files.push_back(markup.path);
        }
    }
    return files;
}

// Whether the file can go as disposal asks; why says why not, with the system's reason.
bool CanTakeFile(const std::string& path, FileDisposal disposal, std::string& why) {
    if (!lumo::CanRemoveFile(path)) {
        why = path + ": " + std::generic_category().message(errno);
        return false;
    }
    if (disposal != FileDisposal::Trash) return true;
    std::error_code error;
    if (lumo::TrashFolderFor(path, &error)) return true;
    why = error
              ? lumo::Fill(lumo::Tr("%1: the trash cannot take it (%2)"), {path, error.message()})
              : lumo::Fill(lumo::Tr("%1: no trash can take it on the volume where it is"), {path});
    return false;
}

// Moves the file to the trash, or deletes it for good as disposal allows; moved tells where it
// went.
bool TakeFile(const std::string& path, FileDisposal disposal, lumo::TrashedFile& moved) {
    moved = lumo::TrashedFile{};
    moved.originalPath = path;
    std::error_code error;
    if (disposal != FileDisposal::ForGood) {
        if (lumo::MoveToTrash(path, moved, error)) return true;
        // Only where no trash takes the file may it go for good.
        if (disposal == FileDisposal::Trash || error != std::errc::operation_not_supported)
            return false;
    }
    return ::unlink(path.c_str()) == 0;
}

// Takes the title's files, its markups first and its edition last. A title goes whole or not at
// all: when a file cannot go, those moved to the trash come back and failed tells why.
bool TakeFiles(DeletedTitle& title, FileDisposal disposal, std::string& failed) {
    std::vector<std::string> files = FilesOfTitle(title.card, title.cardRemoved);
    std::rotate(files.begin(),
                files.begin() + (files.empty() || files.front() != title.card.storedPath ? 0 : 1),
                files.end());
    for (const std::string& file : files) {
        lumo::TrashedFile moved;
        errno = 0;
        if (TakeFile(file, disposal, moved)) {
            title.files.push_back(std::move(moved));
            continue;
        }
        failed = file + ": " + std::generic_category().message(errno != 0 ? errno : EIO);
        for (const lumo::TrashedFile& back : title.files) {
            std::error_code ignored;
            if (!back.trashedPath.empty()) lumo::RestoreFromTrash(back, ignored);
        }
        title.files.clear();
        return false;
    }
    return true;
}

PendingFileChange::Kind ChangeFor(FileDisposal disposal) {
    switch (disposal) {
        case FileDisposal::Trash:
            return PendingFileChange::Kind::Trash;
        case FileDisposal::TrashElseForGood:
            return PendingFileChange::Kind::TrashElseForGood;
        case FileDisposal::ForGood:
            break;
    }
    return PendingFileChange::Kind::ForGood;
}

// The folders whose names a file change touched, flushed so that the change lasts.
// The folders of the trash's records go last: a record that left the trash on disk before its
// file came back would leave the file there with no way back.
void FlushFoldersOf(const std::vector<std::string>& paths) {
    std::set<std::string> folders, recordFolders;
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        const fs::path place(path);
        (place.extension() == ".trashinfo" ? recordFolders : folders)
            .insert(place.parent_path().string());
    }
    for (const std::string& folder : folders) lumo::FlushToDisk(folder);
    for (const std::string& folder : recordFolders)
        if (!folders.contains(folder)) lumo::FlushToDisk(folder);
}

void AddPlaces(const lumo::TrashedFile& file, std::vector<std::string>& places) {
    places.insert(places.end(), {file.originalPath, file.trashedPath, file.infoPath});
}

}  // namespace

CLXLibraryDoc::CLXLibraryDoc(CLXSettingsStore& settings, ILXLibraryUI& ui,
                             ISystemImageSender* sender)
    : settings_(settings), ui_(ui), sender_(sender) {}

CLXLibraryDoc::~CLXLibraryDoc() = default;

void CLXLibraryDoc::EnsureIndexes() const {
    if (indexesValid_) return;
    byIdentity_.clear();
    byStoredPath_.clear();
    byIdentity_.reserve(cards_.size());
    byStoredPath_.reserve(cards_.size());
    for (size_t i = 0; i < cards_.size(); ++i) {
        byIdentity_.emplace(cards_[i].IdentityKey(), static_cast<int>(i));
        if (!cards_[i].storedPath.empty())
            byStoredPath_.emplace(PathKey(cards_[i].storedPath), static_cast<int>(i));
    }
    indexesValid_ = true;
}

void CLXLibraryDoc::AppendCard(CLXCard card) {
    EnsureIndexes();
    const int index = static_cast<int>(cards_.size());
    byIdentity_.emplace(card.IdentityKey(), index);
    if (!card.storedPath.empty()) byStoredPath_.emplace(PathKey(card.storedPath), index);
    cards_.push_back(std::move(card));
    search_.CardAppended(cards_);
}

int CLXLibraryDoc::FindCard(const std::string& username, const std::string& url) const {
    EnsureIndexes();
    auto found = byIdentity_.find(CardIdentityKey(username, url));
    return found == byIdentity_.end() ? -1 : found->second;
}

int CLXLibraryDoc::CardHoldingPath(const std::string& path) const {
    EnsureIndexes();
    auto found = byStoredPath_.find(PathKey(path));
    return found == byStoredPath_.end() ? -1 : found->second;
}

void CLXLibraryDoc::SetCard(int index, const CLXCard& card) {
    cards_.at(static_cast<size_t>(index)) = card;
    indexesValid_ = false;
    search_.CardReplaced(cards_, static_cast<size_t>(index));
}

int CLXLibraryDoc::BuildCategoryList() {
    categories_.clear();
    struct BuiltIn {
        unsigned nameId;
        const char* id;
    } builtIns[] = {{ids::kAllCategory, kAllCategoryId},
                    {ids::kUnfiledCategory, kUnfiledCategoryId},
                    {ids::kNewCategory, kNewCategoryId}};
    for (const BuiltIn& builtIn : builtIns) {
        CLXCategory category;
        category.InitCategory(std::nullopt, builtIn.nameId, std::string(builtIn.id), true);
        CLXCategoryListNode* node = nullptr;
        AddCategory(categories_, category, node);
    }
    // The tree is built afresh, so no identifier a card held before can still be resolved.
    search_.Reset();
    std::unordered_map<std::string, std::string> idByName;
    for (CLXCard& card : cards_) {
        card.categories.clear();
        if (int error = FileCard(card, &idByName)) return error;
    }
    return 0;
}

int CLXLibraryDoc::FileCard(CLXCard& card,
                            std::unordered_map<std::string, std::string>* nameCache) {
    const std::string& name = card.type == CARD_PERIODICAL ? card.periodicalName : card.genre;
    std::string id = kUnfiledCategoryId;
    if (!name.empty()) {
        if (nameCache && nameCache->contains(name)) {
            id = nameCache->at(name);
        } else {
            CLXCategoryListNode* node = nullptr;
            if (int error = FindOrCreateByName(categories_, name, node)) return error;
            id = node->category.id;
            if (nameCache) nameCache->emplace(name, id);
        }
    }
    card.categories.push_back(id);
    card.categories.push_back(kNewCategoryId);
    return 0;
}

void CLXLibraryDoc::ApplyRemovals(const std::vector<TitleRemoval>& removals) {
    for (const TitleRemoval& removal : removals) {
        if (removal.removeCard) {
            cards_.erase(cards_.begin() + removal.index);
        } else {
            cards_[static_cast<size_t>(removal.index)].presence = 2;
        }
    }
    IndexesChanged();
}

int CLXLibraryDoc::RemoveTitles(const std::vector<TitleRemoval>& removals, FileDisposal disposal) {
    // The files go only once the library without them is on disk: a failed save leaves both
    // the library and the files as they were. Meanwhile the list of the files to go lies beside
    // the library, so that the next open finishes the removal a crash cut short.
    lastRemovalFailure_.clear();
    int firstFailure = 0;
    std::vector<TitleRemoval> planned;
    std::vector<PendingFileChange> changes;
    for (const TitleRemoval& removal : removals) {
        const std::vector<std::string> files =
            FilesOfTitle(cards_[static_cast<size_t>(removal.index)], removal.removeCard);
        std::string why;
        if (std::all_of(files.begin(), files.end(), [&](const std::string& file) {
                return CanTakeFile(file, disposal, why);
            })) {
            planned.push_back(removal);
            for (const std::string& file : files)
                changes.push_back({ChangeFor(disposal), file, {}, {}});
        } else if (firstFailure == 0) {
            firstFailure = CARD_ERR_DELETE;
            lastRemovalFailure_ = why;
        }
    }
    if (planned.empty()) return firstFailure;
    const std::vector<CLXCard> before = cards_;
    ApplyRemovals(planned);
    if (std::string failure; !RecordPending(changes) || !SaveQuietly(failure)) {
        // The cards are back before the failure is told: the views, which still show them, may
        // paint while its box is open.
        cards_ = before;
        IndexesChanged();
        PendingFileChanges(libraryPath_).Done();
        TellSaveFailure(failure);
        return ids::kLibraryNotSaved;
    }
    std::vector<TitleRemoval> done;
    std::vector<DeletedTitle> deleted;
    std::vector<std::string> places;
    for (const TitleRemoval& removal : planned) {
        DeletedTitle title{
            removal.index, removal.removeCard, before[static_cast<size_t>(removal.index)], {}};
        std::string failed;
        if (TakeFiles(title, disposal, failed)) {
            done.push_back(removal);
            for (const lumo::TrashedFile& file : title.files) AddPlaces(file, places);
            // Only a card or a file in the trash can come back.
            const bool trashed = std::any_of(
                title.files.begin(), title.files.end(),
                [](const lumo::TrashedFile& file) { return !file.trashedPath.empty(); });
            if (title.cardRemoved || trashed) deleted.push_back(std::move(title));
        } else {
            if (firstFailure == 0) firstFailure = CARD_ERR_DELETE;
            if (lastRemovalFailure_.empty()) lastRemovalFailure_ = failed;
        }
    }
    FlushFoldersOf(places);
    bool saved = true;
    if (done.size() != planned.size()) {
        // A file stayed after all: its title comes back as it was, files and card.
        cards_ = before;
        ApplyRemovals(done);
        ui_.UpdateAllViews(HINT_REBUILD, nullptr);
        saved = Save();
    }
    // A library that could not be saved again leaves the list for the next open, which takes
    // the files of the titles that the library on disk no longer holds.
    if (saved) PendingFileChanges(libraryPath_).Done();
    if (!deleted.empty()) lastDeletion_ = std::move(deleted);
    return firstFailure;
}

bool CLXLibraryDoc::RecordPending(const std::vector<PendingFileChange>& changes) {
    PendingFileChanges pending(libraryPath_);
    std::error_code error;
    if (pending.Record(changes, error)) return true;
    ui_.ShowMessage(
        LXString(ids::kErrorCaption),
        MessageText(ids::kLibraryNotSaved) + " " + pending.Path() + ": " + error.message(),
        ILXLibraryUI::Icon::Stop);
    return false;
}

void CLXLibraryDoc::FinishPendingFileChanges() {
    PendingFileChanges pending(libraryPath_);
    const std::vector<PendingFileChange> changes = pending.Read();
    if (changes.empty()) {
        pending.Done();
        return;
    }
    std::unordered_set<std::string> named;
    for (const CLXCard& card : cards_) {
        if (card.presence == 1) named.insert(card.storedPath);
        for (const CLXMarkup& markup : card.markups) named.insert(markup.path);
    }
    const auto isNamed = [&](const std::string& path) { return named.contains(path); };
    bool finished = true;
    std::vector<std::string> places;
    for (const PendingFileChange& change : changes) {
        if (!IsDue(change, isNamed)) continue;
        places.insert(places.end(), {change.path, change.source, change.record});
        std::error_code error;
        switch (change.kind) {
            case PendingFileChange::Kind::DeleteSource:
                if (lumo::IsRegularFileNoFollow(change.source) &&
                    ::unlink(change.source.c_str()) != 0)
                    finished = false;
                break;
            case PendingFileChange::Kind::Restore:
                if (lumo::IsSurelyMissing(change.path) && !lumo::IsSurelyMissing(change.source)) {
                    finished =
                        lumo::RestoreFromTrash(
                            lumo::TrashedFileAsItLies(change.path, change.source, change.record),
                            error) &&
                        finished;
                } else if (lumo::IsSurelyMissing(change.source) &&
                           lumo::IsRegularFileNoFollow(change.record)) {
                    // Back already; only its record in the trash was left.
                    finished = ::unlink(change.record.c_str()) == 0 && finished;
                }
                break;
            default: {
                if (lumo::IsSurelyMissing(change.path)) break;
                const FileDisposal disposal = change.kind == PendingFileChange::Kind::Trash
                                                  ? FileDisposal::Trash
                                              : change.kind == PendingFileChange::Kind::ForGood
                                                  ? FileDisposal::ForGood
                                                  : FileDisposal::TrashElseForGood;
                lumo::TrashedFile moved;
                if (TakeFile(change.path, disposal, moved)) {
                    AddPlaces(moved, places);
                } else {
                    finished = false;
                }
                break;
            }
        }
    }
    FlushFoldersOf(places);
    if (finished) pending.Done();
}

int CLXLibraryDoc::DeleteTitle(int index, bool removeCard, bool notify, FileDisposal disposal) {
    if (index < 0 || index >= GetCardCount()) return CARD_ERR_INTERNAL;
    const int failure = RemoveTitles({{index, removeCard}}, disposal);
    if (failure != 0) return failure;
    if (notify) ui_.UpdateAllViews(HINT_REBUILD, nullptr);
    return 1;
}

int CLXLibraryDoc::SetDeleteMarks(int index, bool deleteMark, bool removeCardMark) {
    if (index < 0 || index >= GetCardCount()) return kBadTitleIndex;
    cards_[static_cast<size_t>(index)].deleteMark = deleteMark;
    cards_[static_cast<size_t>(index)].removeCardMark = removeCardMark;
    return 0;
}

int CLXLibraryDoc::DeleteMarkedTitles(FileDisposal disposal) {
    std::vector<TitleRemoval> removals;
    for (int i = GetCardCount() - 1; i >= 0; --i) {
        const CLXCard& card = cards_[static_cast<size_t>(i)];
        if (card.deleteMark) removals.push_back({i, card.removeCardMark != 0});
    }
    if (removals.empty()) return 0;
    const int failure = RemoveTitles(removals, disposal);
    // A mark left on a title that stayed would take it along with the next deletion.
    for (CLXCard& card : cards_) card.deleteMark = false;
    ui_.UpdateAllViews(HINT_REBUILD, nullptr);
    return failure;
}

bool CLXLibraryDoc::FilesHaveTrash(const std::vector<int>& indexes, bool removeCards,
                                   std::string* why) const {
    for (const int index : indexes) {
        if (index < 0 || index >= GetCardCount()) continue;
        for (const std::string& file : FilesOfTitle(CardAt(index), removeCards)) {
            std::error_code error;
            if (lumo::TrashFolderFor(file, &error)) continue;
            if (why && error) *why = file + ": " + error.message();
            return false;
        }
    }
    return true;
}

UndoOutcome CLXLibraryDoc::UndoLastDeletion() {
    UndoOutcome outcome;
    std::vector<DeletedTitle> deletion = std::exchange(lastDeletion_, {});
    if (deletion.empty()) return outcome;
    // A title in the library again, or a card that stayed and went since, is left as it is.
    const auto returns = [this](const DeletedTitle& title) {
        return title.cardRemoved == (FindCard(title.card.username, title.card.url) < 0);
    };
    const auto staying = std::stable_partition(deletion.begin(), deletion.end(), returns);
    outcome.titlesNotBack = static_cast<int>(deletion.end() - staying);
    deletion.erase(staying, deletion.end());
    // In the library's old order, each card takes its old place again. The cards come back
    // first, saved, and then their files out of the trash: the list of the files to come back
    // lies beside the library meanwhile, so that the next open finishes what a crash cut short.
    std::sort(deletion.begin(), deletion.end(),
              [](const DeletedTitle& a, const DeletedTitle& b) { return a.index < b.index; });
    const std::vector<CLXCard> before = cards_;
    std::vector<PendingFileChange> changes;
    std::vector<std::pair<std::string, lumo::TrashedFile>> restoring;  // each with its title
    std::vector<std::pair<CLXCard, bool>> returning;  // each with whether its edition comes back
    for (DeletedTitle& title : deletion) {
        CLXCard card = title.card;
        bool editionComes = false;
        for (const lumo::TrashedFile& file : title.files) {
            if (!file.trashedPath.empty()) {
                changes.push_back({PendingFileChange::Kind::Restore, file.originalPath,
                                   file.trashedPath, file.infoPath});
                restoring.emplace_back(card.title, file);
                editionComes = editionComes || file.originalPath == card.storedPath;
            } else {
                // Deleted for good: nothing to bring back.
                std::erase_if(card.markups, [&](const CLXMarkup& markup) {
                    return markup.path == file.originalPath;
                });
            }
        }
        card.deleteMark = false;
        if (title.cardRemoved)
            cards_.insert(cards_.begin() + std::min(title.index, GetCardCount()), card);
        returning.emplace_back(std::move(card), editionComes);
    }
    IndexesChanged();
    for (const auto& [card, editionComes] : returning) {
        const int index = FindCard(card.username, card.url);
        if (index < 0) continue;
        CLXCard& placed = cards_[static_cast<size_t>(index)];
        if (editionComes) {
            placed.presence = 1;
        } else {
            placed.CheckPresence();
        }
    }
    PurgeMissingCategories();
    if (std::string failure; !RecordPending(changes) || !SaveQuietly(failure)) {
        cards_ = before;
        IndexesChanged();
        PendingFileChanges(libraryPath_).Done();
        lastDeletion_ = std::move(deletion);  // it may be taken back once the library saves
        ui_.UpdateAllViews(HINT_REBUILD, nullptr);
        TellSaveFailure(failure);
        return outcome;
    }
    std::vector<std::string> places;
    std::vector<lumo::TrashedFile> restored;
    std::string failed;
    for (const auto& [title, file] : restoring) {
        std::error_code error;
        if (lumo::RestoreFromTrash(file, error)) {
            AddPlaces(file, places);
            restored.push_back(file);
        } else if (error == std::errc::no_such_file_or_directory ||
                   error == std::errc::file_exists) {
            // Gone from the trash, or another file in its place: lasting, and the card shows
            // what is there from now on.
            outcome.filesLeft.push_back({title, file.originalPath, error});
        } else {
            failed += "\n" + file.originalPath + ": " + error.message();
        }
    }
    FlushFoldersOf(places);
    bool saved = true;
    if (!failed.empty()) {
        // The deletion stays as it was: what came back goes to the trash again, the cards go
        // again, and Undo Delete may try once more.
        for (const lumo::TrashedFile& file : restored) {
            lumo::TrashedFile again;
            std::error_code error;
            if (!lumo::MoveToTrash(file.originalPath, again, error)) continue;
            AddPlaces(again, places);
            for (DeletedTitle& title : deletion)
                for (lumo::TrashedFile& kept : title.files)
                    if (kept.originalPath == file.originalPath) kept = again;
        }
        FlushFoldersOf(places);
        cards_ = before;
        IndexesChanged();
        lastDeletion_ = std::move(deletion);
        outcome.filesLeft.clear();
        ui_.UpdateAllViews(HINT_REBUILD, nullptr);
        std::string failure;
        saved = SaveQuietly(failure);
        ui_.ShowMessage(LXString(ids::kErrorCaption),
                        lumo::Tr("The deleted titles could not come back, as these files could "
                                 "not leave the trash; they stay deleted:") +
                            failed,
                        ILXLibraryUI::Icon::Stop);
        TellSaveFailure(failure);
    } else {
        if (!outcome.filesLeft.empty())
            for (CLXCard& card : cards_) card.CheckPresence();
        ui_.UpdateAllViews(HINT_REBUILD, nullptr);
        if (!outcome.filesLeft.empty()) saved = Save();
    }
    // A record left in the trash of a file that came back goes at the next open.
    const bool recordsGone = std::none_of(restored.begin(), restored.end(), [](const auto& file) {
        return lumo::IsRegularFileNoFollow(file.infoPath);
    });
    if (saved && (recordsGone || !failed.empty())) PendingFileChanges(libraryPath_).Done();
    return outcome;
}

int CLXLibraryDoc::RemoveMarkups(int index) {
    if (index < 0 || index >= GetCardCount()) return CARD_ERR_INTERNAL;
    return cards_[static_cast<size_t>(index)].RemoveAllMarkups();
}

int CLXLibraryDoc::MarkTitlesOnReader(const CLXReaderTitleList& list, bool notify) {
    int count = 0;
    if (int error = list.Count(count)) return error;
    for (CLXCard& card : cards_) card.onReader = 0;
    int firstError = 0;
    for (int n = 0; n < count; ++n) {
        CLXCard title;
        if (int error = title.FromReaderTitle(list, n, settings_)) {
            if (firstError == 0) firstError = error;
            continue;
        }
        int index = FindCard(title.username, title.url);
        if (index >= 0) cards_[static_cast<size_t>(index)].onReader = 1;
    }
    if (notify) ui_.UpdateAllViews(HINT_REBUILD, nullptr);
    return firstError;
}

void CLXLibraryDoc::MarkTitlesSent(const std::vector<CLXCard>& sent) {
    for (const CLXCard& title : sent) {
        const int index = FindCard(title.username, title.url);
        if (index >= 0) cards_[static_cast<size_t>(index)].onReader = 1;
    }
    ui_.UpdateAllViews(HINT_REBUILD, nullptr);
}

void CLXLibraryDoc::RemoveCategoryFromCards(const std::string& categoryId) {
    bool changed = false;
    for (CLXCard& card : cards_) {
        auto removed = std::erase_if(card.categories, [&](const std::string& id) {
            return lumo::EqualsNoCase(id, categoryId);
        });
        if (removed == 0) continue;
        changed = true;
        search_.Reset();
        if (card.categories.empty()) card.categories.push_back(kUnfiledCategoryId);
    }
    if (changed) ui_.UpdateAllViews(HINT_REBUILD, nullptr);
}

int CLXLibraryDoc::PurgeMissingCategories() {
    for (CLXCard& card : cards_) {
        std::vector<std::string> kept;
        for (const std::string& id : card.categories) {
            CLXCategoryListNode* node = nullptr;
            int result = FindCategory(categories_, nullptr, &id, node);
            if (result == 0) {
                kept.push_back(id);
            } else if (result != CATEGORY_ERR_NOT_FOUND) {
                return result;
            }
        }
        if (kept.size() == card.categories.size()) continue;
        search_.Reset();
        card.categories = std::move(kept);
        if (card.categories.empty()) card.categories.push_back(kUnfiledCategoryId);
    }
    return 0;
}

void CLXLibraryDoc::SetFilter(const CLXFilter& filter) {
    filter_ = filter;
    ui_.UpdateAllViews(HINT_REBUILD, nullptr);
}

int CLXLibraryDoc::FindNextMatch(int start, CLXCard& card, int& index) const {
    if (start < 0) return CARD_ERR_INTERNAL;
    for (size_t i = static_cast<size_t>(start); i < cards_.size(); ++i) {
        if (!filter_.Passes(cards_[i])) continue;
        card = cards_[i];
        index = static_cast<int>(i);
        return 0;
    }
    return kNoMoreMatches;
}

bool CLXLibraryDoc::AttachMarkup(const CLXMarkup& markup) {
    bool any = false;
    for (CLXCard& card : cards_) {
        bool changed = false;
        card.AttachMarkup(markup, changed);
        any |= changed;
    }
    return any;
}

int CLXLibraryDoc::ApplyPendingMarkups() {
    for (const CLXMarkup& markup : pendingMarkups_) AttachMarkup(markup);
    pendingMarkups_.clear();
    return 0;
}
