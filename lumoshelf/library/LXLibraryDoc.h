#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "library/CardSearchIndex.h"
#include "library/DesktopTrash.h"
#include "library/EditionJob.h"
#include "library/LXCard.h"
#include "library/LXCategory.h"
#include "library/LXFilter.h"
#include "library/LXMarkup.h"
#include "library/LibraryFile.h"
#include "library/LibraryInterfaces.h"
#include "library/LibraryLock.h"
#include "library/LibraryReadAhead.h"
#include "library/PendingFileChanges.h"
#include "library/StringIds.h"
#include "lumowriter/MakeLumoEBook.h"

class CLXReaderTitleList;
class ILXEditionUI;
class CLXSettingsStore;

constexpr int kNoMoreMatches = 1058;
// ImportDirectory of a folder that could not be read.
constexpr int kFolderUnreadable = -1;
// SetDeleteMarks for an index outside the library: the "Error" entry.
constexpr int kBadTitleIndex = ids::kErrorCaption;

// What becomes of the files of deleted titles.
enum class FileDisposal {
    Trash,             // they go to the desktop's trash; a title whose files no trash takes stays
    TrashElseForGood,  // to the trash, and where no trash takes them they are deleted for good
    ForGood,           // deleted for good
};

// A title as a deletion took it, kept so that the deletion can be taken back.
struct DeletedTitle {
    int index = 0;  // the card's place in the library before the deletion
    bool cardRemoved = false;
    CLXCard card;  // as it was, with its categories and markups
    // The edition file and, with the card, its markup files; a file deleted for good has no
    // trashedPath.
    std::vector<lumo::TrashedFile> files;
};

// A file of a deleted title that did not come back with it, and why: no_such_file_or_directory
// when what is in the trash under its name now is not the file that went there.
struct FileLeftInTrash {
    std::string title;
    std::string path;  // where the file was
    std::error_code error;
};

// What taking a deletion back did not bring back.
struct UndoOutcome {
    int titlesNotBack = 0;  // titles that are in the library again, left as they are
    std::vector<FileLeftInTrash> filesLeft;
};

using MakeLumoEBookFunction = decltype(&MakeLumoEBook);
using StopLumoEditionFunction = decltype(&StopLumoEdition);
using EditionOutcomeFunction = decltype(&LumoEBookLastOutcome);
using DescribeSourceFunction = decltype(&DescribeLumoEBookSource);

// What became of one document given to MakeEditions.
struct EditionResult {
    std::string source;  // as it was given
    bool added = false;
    std::string storedPath;  // the added edition's file in the book directory
    std::string reason;      // why it was not, as sentences
    bool stopped = false;    // the batch was stopped before it was made
    long changedCharacters = 0;
};

// The library: the cards, the category tree, the filter and the markups waiting for their
// cards, backed by the library file. Every operation that saves writes the whole file at once,
// atomically. After a failed open the document is not backed by the file: saves are refused and
// the unreadable file stays as it is.
class CLXLibraryDoc {
public:
    CLXLibraryDoc(CLXSettingsStore& settings, ILXLibraryUI& ui,
                  ISystemImageSender* sender = nullptr);
    ~CLXLibraryDoc();
    CLXLibraryDoc(const CLXLibraryDoc&) = delete;
    CLXLibraryDoc& operator=(const CLXLibraryDoc&) = delete;

    // The file named on the command line, imported at the end of the open.
    void SetPendingFile(const std::string& path) { pendingFile_ = path; }
    // Opens the library at libraryPath: reads the file, or rebuilds it from the book directory
    // when it is missing, then imports the auto-add folder and the pending file. When another
    // program holds the library, or it cannot be locked, it is opened read-only: nothing is
    // imported or saved. Opened for writing, the leftovers of writes that never ended are
    // removed. A damaged library file is told: the user may open its last good copy (or build
    // the library anew from the book folder), and the damaged file is kept beside it under a
    // name that says so.
    bool OnOpenDocument(const std::string& libraryPath);
    // Starts reading the library file on a thread of its own, for the OnOpenDocument that follows
    // on the same path, which takes what was read when the file is still the same.
    void ReadAhead(const std::string& libraryPath) { readAhead_.Start(libraryPath); }
    // Removes the temporary cards, saves and releases the library.
    void OnCloseDocument();
    // Writes the library file; false when it is refused (read-only, not backed) or fails. The
    // editions and markups put in place for the cards are flushed to disk first, and the file
    // read at the open is kept as the last good copy by the first save. A failed write is shown
    // with the system's reason; the changes stay for the next save. A library as it is on disk
    // already is not written again. The views must show the cards as they are before a save:
    // its message box lets them paint.
    bool Save();
    // The last good copy of the library file, beside it.
    std::string LastGoodCopyPath() const;

    bool IsReadOnly() const { return readOnly_; }
    bool IsHeldElsewhere() const { return heldElsewhere_; }
    bool IsBacked() const { return backed_; }
    const std::string& LibraryPath() const { return libraryPath_; }
    const std::string& LastLoadError() const { return loadError_; }

    // 1 when the title is in the library afterwards, else 0.
    int AddTitleFromFile(const std::string& path, bool notify);
    // Why the last AddTitleFromFile did not add its title, as the user is told it (with the
    // system's reason where there is one); empty when it added it or the user said no.
    const std::string& LastAddFailure() const { return lastAddFailure_; }
    // Imports the editions and markups of one folder; the number of files that could not be
    // taken in. With removeImported the markups are copied beside their cards' editions, the
    // library is saved and then the imported editions, markups (and sent system images) are
    // deleted; the files left are told with their reasons. Such an import that cannot be saved
    // takes nothing in; one whose folder cannot be read says so and gives kFolderUnreadable.
    int ImportDirectory(const std::string& directory, bool removeImported);
    int ScanLibraryTree(const std::string& directory);
    int ApplyPendingMarkups();
    void AddPendingMarkup(const CLXMarkup& markup) { pendingMarkups_.push_back(markup); }
    const std::vector<CLXMarkup>& PendingMarkups() const { return pendingMarkups_; }
    // Offers a markup to every card; true when a card took it.
    bool AttachMarkup(const CLXMarkup& markup);
    int BuildCategoryList();
    // Deleting a title takes its edition file and, when the card goes too, its markup files.
    // 1 on success; 14 when a file cannot be taken as disposal asks (the card stays as it was);
    // 1028 for an index outside the library; ids::kLibraryNotSaved when the library could not
    // be saved without the title (the title and its files stay).
    int DeleteTitle(int index, bool removeCard, bool notify,
                    FileDisposal disposal = FileDisposal::Trash);
    int SetDeleteMarks(int index, bool deleteMark, bool removeCardMark);
    // 0, or the first failure as DeleteTitle gives it.
    int DeleteMarkedTitles(FileDisposal disposal = FileDisposal::Trash);
    // Why the last deletion left a title: the file that could not go and the system's reason.
    const std::string& LastRemovalFailure() const { return lastRemovalFailure_; }
    // True when a trash takes every file that deleting these titles would take; when one does
    // not because a trash folder could not be made or examined, why tells the file and reason.
    bool FilesHaveTrash(const std::vector<int>& indexes, bool removeCards,
                        std::string* why = nullptr) const;
    // The titles of the last deletion that took any, and where their files went.
    const std::vector<DeletedTitle>& LastDeletion() const { return lastDeletion_; }
    bool CanUndoDeletion() const { return !lastDeletion_.empty(); }
    // Takes the last deletion back: its files come back from the trash and its cards to their
    // places, with their categories (those deleted meanwhile excepted) and markups. A title that
    // is in the library again is left as it is; a file that is no longer in the trash as it went
    // there stays where it is, and its card comes back without it.
    UndoOutcome UndoLastDeletion();
    int RemoveMarkups(int index);
    // Clears every card's onReader, then sets it for every title of the converted reader title
    // list whose card is in the library. Titles with errors are skipped; the first error is
    // returned.
    int MarkTitlesOnReader(const CLXReaderTitleList& list, bool notify);
    // A title copied home from the reader: the edition fetched to stagedPath goes into the book
    // directory, in the owner's folder under the reader's fileName, and its card is filed and
    // added, or it goes back to the card of its identity whose file is missing. Nothing is saved.
    // The card's index; -1 with reason set when it was not taken, heldAlready when the library
    // holds the title with its file.
    int AddCopiedTitle(const std::string& stagedPath, const std::string& fileName,
                       std::string& reason, bool& heldAlready);
    // The titles of a send job that ended well are on the reader now; the next reading of the
    // reader's title list has the last word.
    void MarkTitlesSent(const std::vector<CLXCard>& sent);
    void RemoveCategoryFromCards(const std::string& categoryId);
    int PurgeMissingCategories();
    void SetFilter(const CLXFilter& filter);
    const CLXFilter& Filter() const { return filter_; }
    int FindNextMatch(int start, CLXCard& card, int& index) const;
    // The indexes of the cards that pass the filter, those a walk with FindNextMatch finds, in
    // library order; valid until the next call or change of the library.
    const std::vector<int>& MatchingCards() const { return search_.Match(cards_, filter_); }
    // Makes ready now what matching needs, so that the next filter is quick. It only reads the
    // cards, and nothing else may use the search meanwhile.
    void PrepareSearch() const { search_.Prepare(cards_); }
    bool SearchPrepared() const { return search_.Prepared(); }
    // The authors and the owner names of the cards, each once, in no particular order.
    std::vector<std::string> DistinctAuthors() const { return search_.DistinctAuthors(cards_); }
    std::vector<std::string> DistinctUsernames() const { return search_.DistinctUsernames(cards_); }
    // Counts the changes of the cards' texts, categories and order.
    std::uint64_t CardsVersion() const { return search_.Version(); }
    // A file named on the command line or handed over by a second start: editions and reader
    // software are added, other documents (and ".laf" job files) are built into editions.
    int OpenCommandLineFile(const std::string& path, bool notify);
    // Builds an edition from the job in the self-publishing folder and adds it; the result of
    // AddTitleFromFile, or 0. A second build while one runs is refused. A failure is shown with
    // the document's name and the builder's reason.
    int MakeEdition(const EditionJob& job, bool notify = true);
    // Builds many documents (paths or URLs) into editions at once, on every processor, each with
    // its own title and author and no dialog, under one progress dialog whose stop ends the
    // batch; a document that fails does not stop the others. Every built edition is added, the
    // library saved once, and, when notify, a summary names each failure with its reason. One
    // result per source, in order; a stopped batch leaves the sources it did not reach with the
    // reason that it was stopped.
    std::vector<EditionResult> MakeEditions(const std::vector<std::string>& sources,
                                            bool notify = true);
    bool IsBuildBusy() const { return buildBusy_; }
    // True when the last command-line file was a document that could not be built into an
    // edition, and the user was told why.
    bool LastBuildFailed() const { return lastBuildFailed_; }
    // The dialogs of edition building and the version written into built editions. Without
    // dialogs, editions are built unconfirmed, without progress and without credentials.
    void SetEditionUI(ILXEditionUI* editionUi, std::string productVersion);
    // The edition builder, which the program wires in; without one every build fails. stop
    // ends a running build when the progress dialog asks for it; outcome tells why a build
    // failed; describe gives a document's own title and author for the edition dialog.
    void SetEditionConverter(MakeLumoEBookFunction converter,
                             StopLumoEditionFunction stop = nullptr,
                             EditionOutcomeFunction outcome = nullptr,
                             DescribeSourceFunction describe = nullptr) {
        converter_ = converter;
        stopConverter_ = stop;
        converterOutcome_ = outcome;
        describeSource_ = describe;
    }

    int GetCardCount() const { return static_cast<int>(cards_.size()); }
    CLXCard GetCard(int index) const { return cards_.at(static_cast<size_t>(index)); }
    const CLXCard& CardAt(int index) const { return cards_.at(static_cast<size_t>(index)); }
    void SetCard(int index, const CLXCard& card);
    // The index of the card of that identity, or -1.
    int FindCard(const std::string& username, const std::string& url) const;

    CLXCategoryList& Categories() { return categories_; }
    const CLXCategoryList& Categories() const { return categories_; }

private:
    struct TitleRemoval {
        int index;  // removals come in falling index order
        bool removeCard;
    };
    struct SavedBytes {
        std::size_t size;
        std::uint32_t crc;
        bool operator==(const SavedBytes&) const = default;
    };
    bool Rebuild();
    bool Load(const struct stat& info);
    void Take(LibraryContents&& contents);
    bool OpenDamaged(const std::string& reason);
    std::string SetDamagedFileAside();
    // Gives the file the name "<file>.damaged-<date>-<time>"; that name, or empty.
    std::string SetAside(const std::string& path);
    // Tells the markup files that the disk damaged since the last save, and puts back their last
    // good copies when the user wants them.
    void CheckMarkupFiles(const std::vector<FileChecksum>& recorded);
    // Where the last good copy of a markup file is kept: beside the library, in a hidden folder.
    std::string LastGoodMarkupPath(const std::string& markup) const;
    bool FlushNewFiles(std::string& failed, std::error_code& error);
    void KeepLastGoodCopy();
    std::vector<FileChecksum> MarkupChecksums();
    void RemoveLeftoversOfCopies();
    int FileCard(CLXCard& card, std::unordered_map<std::string, std::string>* nameCache = nullptr);
    // 0, the first card error, or kLibraryNotSaved when nothing was removed for a failed save.
    int RemoveTitles(const std::vector<TitleRemoval>& removals, FileDisposal disposal);
    // Writes the list of the file changes that the next save decides; false, told, when it
    // could not be written.
    bool RecordPending(const std::vector<PendingFileChange>& changes);
    // At the open: does the file changes of a list left by a process that ended before them,
    // as the library read says.
    void FinishPendingFileChanges();
    void ApplyRemovals(const std::vector<TitleRemoval>& removals);
    void AppendCard(CLXCard card);
    void IndexesChanged() {
        indexesValid_ = false;
        search_.Reset();
    }
    void EnsureIndexes() const;
    int CardHoldingPath(const std::string& path) const;
    int SendSystemImage(const std::string& path, const std::string& head, bool notify);
    // Copies a markup of an imported folder beside its card's edition; the copy, whose source
    // may go once the library is saved, or nothing (with failure set when the copy failed).
    std::optional<std::string> ImportMarkupBesideItsCard(const std::string& path,
                                                         std::string& failure);
    // One message for the editions and documents of an import that could not be added, each
    // with its reason (an edition's is read from it when none is given).
    void ReportRefusedImports(const std::vector<std::pair<std::string, std::string>>& refused);
    // Save without a word: false with what to tell the user (nothing when it was told before).
    bool SaveQuietly(std::string& failure);
    void TellSaveFailure(const std::string& failure);
    int BuildDocument(const std::string& path, bool notify);
    int RunConverter(const EditionJob& job, const std::string& folder, const std::string& name);
    // The message, and below it the reason when there is one.
    void ShowBuildError(unsigned message, const std::string& reason = {});
    // The self-publishing folder, emptied for a build; false when there is none to use.
    bool PrepareWorkFolder(std::string& folder);
    // The document's own title and author, where the user gave none; false when the source is a
    // local file that is no document.
    bool FillFromSource(EditionChoices& choices) const;
    std::vector<EditionResult> BuildBatch(const std::vector<std::string>& sources);
    // Adds an edition a batch built (built is its LUMOEBOOK_ result) and removes the file.
    void TakeBuiltEdition(const std::string& output, int built, const std::string& reason,
                          EditionResult& result);
    void ReportBatch(const std::vector<EditionResult>& results);

    CLXSettingsStore& settings_;
    ILXLibraryUI& ui_;
    ISystemImageSender* sender_;
    CLXLibraryLock lock_;
    LibraryReadAhead readAhead_;
    std::string libraryPath_;
    std::string pendingFile_;
    std::string loadError_;
    bool backed_ = false;
    bool readOnly_ = false;
    bool heldElsewhere_ = false;
    bool refusalShown_ = false;
    std::optional<SavedBytes> lastSaved_;      // what the library file on disk holds
    std::optional<struct stat> verifiedFile_;  // the file read whole at the open
    std::vector<std::string> newFiles_;        // put in place for cards, not flushed yet
    std::unordered_map<std::string, FileChecksum> markupChecksums_;

    ILXEditionUI* editionUi_ = nullptr;
    std::string productVersion_;
    MakeLumoEBookFunction converter_ = nullptr;
    StopLumoEditionFunction stopConverter_ = nullptr;
    EditionOutcomeFunction converterOutcome_ = nullptr;
    DescribeSourceFunction describeSource_ = nullptr;
    bool buildBusy_ = false;
    bool lastBuildFailed_ = false;
    int lastAddedIndex_ = -1;  // the card of the last file AddTitleFromFile took
    std::string lastAddFailure_;

    CLXCategoryList categories_;
    std::vector<CLXCard> cards_;
    std::vector<CLXMarkup> pendingMarkups_;
    CLXFilter filter_;
    std::vector<DeletedTitle> lastDeletion_;
    std::string lastRemovalFailure_;

    mutable bool indexesValid_ = false;
    mutable std::unordered_map<std::string, int> byIdentity_;
    mutable std::unordered_map<std::string, int> byStoredPath_;
    mutable CardSearchIndex search_;
};
