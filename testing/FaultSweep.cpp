#include "testing/FaultSweep.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <regex>
#include <set>
#include <sstream>
#include <system_error>

#include "library/LibraryFile.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempFolder.h"

namespace fs = std::filesystem;

namespace lumotest {
namespace {

// The library's own folders, and the desktop's and system's that every operation may write.
constexpr const char* kLibraryFolders[] = {"lib", "config", "data", "state", "tmp"};
constexpr const char* kLibraryFile = "lib/library.lxl";
// The library's last good copy, which any save may renew with the library as it stands.
constexpr const char* kLastGoodCopy = "lib/library.lxl.bak";
// The markups' last good copies, renewed by any save with the markups as they stand.
constexpr std::string_view kLastGoodMarkups = "lib/.last-good-markups/";
// Not part of a state: temporary files come and go, the tracer keeps its own files aside.
constexpr const char* kUnobservedFolders[] = {"tmp", ".power-cut-aside"};

std::string ErrorName(int error) {
    switch (error) {
        case EIO:
            return "EIO";
        case ENOSPC:
            return "ENOSPC";
        case EACCES:
            return "EACCES";
        case EDQUOT:
            return "EDQUOT";
        case EROFS:
            return "EROFS";
        case EPERM:
            return "EPERM";
        case EFBIG:
            return "EFBIG";
        case EINTR:
            return "EINTR";
        case EMFILE:
            return "EMFILE";
        case ENOENT:
            return "ENOENT";
        default:
            return std::to_string(error);
    }
}

bool MakesNames(FileCallKind kind) {
    using K = FileCallKind;
    return kind == K::Rename || kind == K::Renameat2 || kind == K::Link || kind == K::Mkdir ||
           kind == K::Symlink;
}

bool Writes(FileCallKind kind) {
    using K = FileCallKind;
    return kind == K::Write || kind == K::Pwrite || kind == K::CopyFileRange ||
           kind == K::Sendfile || kind == K::Fallocate;
}

bool IsPathCall(FileCallKind kind) {
    return MakesNames(kind) || kind == FileCallKind::Open || kind == FileCallKind::Unlink;
}

std::string Relative(const std::string& path, const fs::path& folder) {
    const std::string prefix = folder.string() + "/";
    return path.starts_with(prefix) ? path.substr(prefix.size()) : path;
}

// The cards, their categories and markups and the category tree, as text; paths relative to the
// folder and made-up identifiers hidden, so that two runs that did the same compare equal.
std::string LibraryText(const LibraryContents& contents, const fs::path& folder) {
    std::ostringstream text;
    const auto path = [&](const std::string& p) { return Relative(p, folder); };
    for (const CLXCard& card : contents.cards) {
        text << "card " << card.type << " [" << card.title << "] [" << card.author << "] ["
             << card.username << "] [" << card.url << "] [" << card.genre << "] ["
             << card.periodicalName << "] " << path(card.storedPath) << " presence "
             << card.presence << " size " << card.fileSize << "\n  categories";
        for (const std::string& id : card.categories) text << ' ' << id;
        text << '\n';
        for (const CLXMarkup& markup : card.markups)
            text << "  markup " << markup.kind << ' ' << path(markup.path) << " ["
                 << markup.titleOwner << "] [" << markup.readerId << "]\n";
    }
    const std::function<void(const CLXCategoryList&, int)> tree = [&](const CLXCategoryList& list,
                                                                      int depth) {
        for (const auto& node : list) {
            text << std::string(static_cast<std::size_t>(depth) * 2, ' ') << "category "
                 << node->category.id << " [" << node->category.name << "] "
                 << node->category.nameId << (node->deleted ? " deleted" : "") << '\n';
            tree(node->children, depth + 1);
        }
    };
    tree(contents.categories, 0);
    static const std::regex kMadeUp("guid-[0-9A-Fa-f-]{32,36}");
    return std::regex_replace(text.str(), kMadeUp, "guid-*");
}

bool Unobserved(const std::string& relative) {
    for (const char* folder : kUnobservedFolders)
        if (relative == folder || relative.starts_with(std::string(folder) + "/")) return true;
    return false;
}

SweepState Observe(const fs::path& folder) {
    SweepState state;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(folder, error);
         entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        const std::string relative = Relative(entry->path().string(), folder);
        if (Unobserved(relative)) {
            if (entry->is_directory()) entry.disable_recursion_pending();
            continue;
        }
        if (entry->is_symlink(error)) {
            state.files[relative] = "-> " + fs::read_symlink(entry->path(), error).string();
        } else if (entry->is_regular_file(error)) {
            std::string bytes = ReadFile(entry->path());
            // When a file went to the trash differs from run to run.
            if (relative.ends_with(".trashinfo")) {
                static const std::regex kDate("DeletionDate=[^\n]*");
                bytes = std::regex_replace(bytes, kDate, "DeletionDate=*");
            }
            state.files[relative] = std::move(bytes);
        }
    }
    // A library compares by what it holds: identifiers made afresh differ from run to run.
    if (const auto copy = state.files.find(kLastGoodCopy); copy != state.files.end()) {
        LibraryContents contents;
        std::string reason;
        copy->second = LoadLibrary(copy->second, contents, reason) ? LibraryText(contents, folder)
                                                                   : "(unreadable: " + reason + ")";
    }
    const auto library = state.files.find("lib/library.lxl");
    if (library == state.files.end()) {
        state.library = "(no library file)";
    } else {
        LibraryContents contents;
        std::string reason;
        state.library = LoadLibrary(library->second, contents, reason)
                            ? LibraryText(contents, folder)
                            : "(unreadable: " + reason + ")";
        library->second = state.library;
        for (const CLXCard& card : contents.cards) {
            if (card.presence == 1)
                state.namedFiles.emplace_back(card.title, Relative(card.storedPath, folder));
            for (const CLXMarkup& markup : card.markups)
                state.namedFiles.emplace_back(card.title, Relative(markup.path, folder));
        }
    }
    return state;
}

// Memory, where it can be had: every run flushes files, which costs nothing there, and the
// power cuts are the tracer's, not the disk's.
std::string FastScratchFolder() {
    if (::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
    return fs::temp_directory_path().string();
}

// The sweep of one operation: its folder, the two states and the faults found.
class Sweeper {
public:
    Sweeper(const SweptOperation& operation, const SweepOptions& options)
        : operation_(operation),
          options_(options),
          scratchParent_("TMPDIR", FastScratchFolder()),
          work_(scratch_.Path() / "work"),
          pristine_(scratch_.Path() / "pristine"),
          settings_("LUMOSHELF_SETTINGS", (work_ / "config/settings.ini").string()),
          data_("XDG_DATA_HOME", (work_ / "data").string()),
          state_("XDG_STATE_HOME", (work_ / "state").string()),
          configHome_("XDG_CONFIG_HOME", (work_ / "config").string()),
          temp_("TMPDIR", (work_ / "tmp").string()) {}

    SweepOutcome Run();

private:
    void Reset();
    void Point(const Injection& injection, const std::string& kind);
    void Fault(const std::string& label, const std::string& what);
    void CheckWrites(const TracedRun& run, const std::string& label);
    void CheckCards(const SweepState& now, const std::string& label);
    void CheckSettled(const SweepState& now, const std::string& label);
    void CheckFailure(const TracedRun& run, const Injection& injection, const SweepState& left,
                      const std::string& label);
    bool Unwatched(const std::string& file) const;
    std::set<std::string> FilesOf(const SweepState& now) const;
    bool Committed(const SweepState& now) const;
    std::string Describe(std::size_t at) const;

    const SweptOperation& operation_;
    const SweepOptions& options_;
    ScopedEnvironment scratchParent_;
    TempFolder scratch_;
    const fs::path work_;
    const fs::path pristine_;
    ScopedEnvironment settings_, data_, state_, configHome_, temp_;
    TraceOptions trace_;
    SweepState before_, after_;
    std::vector<FileCall> calls_;
    SweepOutcome outcome_;
};

void Sweeper::Reset() {
    fs::remove_all(work_);
    fs::copy(pristine_, work_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

void Sweeper::Fault(const std::string& label, const std::string& what) {
    outcome_.faults.push_back(label + ": " + what);
}

std::string Sweeper::Describe(std::size_t at) const {
    if (at > calls_.size()) return "after the last call";
    const FileCall& call = calls_[at - 1];
    std::string text = "call " + std::to_string(at) + " (" + std::string(NameOf(call.kind)) + " " +
                       Relative(call.path, work_);
    if (!call.otherPath.empty()) text += " -> " + Relative(call.otherPath, work_);
    return text + ")";
}

void Sweeper::CheckWrites(const TracedRun& run, const std::string& label) {
    std::vector<std::string> allowed;
    for (const char* folder : kLibraryFolders) allowed.push_back((work_ / folder).string());
    for (const std::string& folder : operation_.writableFolders)
        allowed.push_back((work_ / folder).string());
    for (const FileCall& call : run.calls) {
        if (!call.changes) continue;
        // A link or a symbolic link writes only its new name.
        std::vector<std::string> written = {call.otherPath};
        if (call.kind != FileCallKind::Symlink && call.kind != FileCallKind::Link)
            written.push_back(call.path);
        for (const std::string& path : written) {
            if (path.empty()) continue;
            bool inside = false;
            for (const std::string& folder : allowed)
                inside = inside || path == folder || path.starts_with(folder + "/");
            if (!inside)
                Fault(label,
                      std::string(NameOf(call.kind)) + " outside the library's folders: " + path);
        }
    }
}

bool Sweeper::Unwatched(const std::string& file) const {
    for (const std::string& left : operation_.unwatchedFiles)
        if (file == left || file.starts_with(left + "/")) return true;
    return false;
}

// A hidden file in a folder that is not the library's: the temporary file of a write that was
// cut, which nothing promises to remove there (a converted font's, say).
bool IsTemporaryElsewhere(const std::string& file) {
    for (const char* folder : {"lib/", "config/", "data/"})
        if (file.starts_with(folder)) return false;
    return fs::path(file).filename().string().starts_with(".");
}

// The file as a state has it, or nothing when it has none.
const std::string* FileIn(const SweepState& state, const std::string& file) {
    const auto found = state.files.find(file);
    return found == state.files.end() ? nullptr : &found->second;
}

bool SameFile(const std::string* a, const std::string* b) {
    return a == nullptr ? b == nullptr : b != nullptr && *a == *b;
}

// Whether a last good copy ("<key>-<name>") holds the bytes of a markup file of that name as the
// state has it.
bool CopiesAMarkupFile(const SweepState& state, const std::string& copy, const std::string& bytes) {
    const std::string copyName = fs::path(copy).filename().string();
    const std::size_t dash = copyName.find('-');
    if (dash == std::string::npos) return false;
    const std::string name = "/" + copyName.substr(dash + 1);
    for (const auto& [file, held] : state.files)
        if (file != copy && file.ends_with(name) && held == bytes) return true;
    return false;
}

// The files any of the states has, unwatched ones left out.
std::set<std::string> Sweeper::FilesOf(const SweepState& now) const {
    std::set<std::string> files;
    for (const SweepState* state : {&before_, &after_, &now})
        for (const auto& [file, bytes] : state->files)
            if (!Unwatched(file)) files.insert(file);
    return files;
}

bool Sweeper::Committed(const SweepState& now) const {
    if (operation_.sameAsAfter) return operation_.sameAsAfter(after_, now);
    if (before_.library != after_.library) return now.library == after_.library;
    for (const std::string& file : FilesOf(now)) {
        const std::string* was = FileIn(before_, file);
        const std::string* will = FileIn(after_, file);
        if (!SameFile(was, will) && !SameFile(FileIn(now, file), will)) return false;
    }
    return true;
}

void Sweeper::CheckCards(const SweepState& now, const std::string& label) {
    if (now.library.starts_with("(unreadable")) {
        Fault(label, "the library does not read: " + now.library);
        return;
    }
    if (now.library != before_.library && now.library != after_.library &&
        !(operation_.acceptableBetween && operation_.acceptableBetween(before_, after_, now)))
        Fault(label, "the library holds neither the cards before nor after:\n" + now.library);
    for (const auto& [title, namedFile] : now.namedFiles) {
        const std::string& relative = namedFile;
        const auto found = now.files.find(relative);
        const auto as = [&](const SweepState& state) {
            const auto other = state.files.find(relative);
            return other != state.files.end() && other->second == found->second;
        };
        if (found == now.files.end()) {
            Fault(label, "the card of " + title + " names a missing file " + relative);
        } else if (!as(before_) && !as(after_)) {
            Fault(label, "the card of " + title + " names a damaged file " + relative);
        }
    }
}

// After the next start every file agrees with the library: once the library is as after, every
// file the operation changes is as after (a title's card never goes without its files going to
// the trash too); while it is as before, every file the operation changes is as before, but for
// a whole new file the library does not name yet. Files the operation leaves alone are as they
// were, and nothing is left that neither state has.
void Sweeper::CheckSettled(const SweepState& now, const std::string& label) {
    const bool libraryChanges = before_.library != after_.library;
    const bool committed = Committed(now);
    const bool rolledBack = libraryChanges && now.library == before_.library;
    std::string differences;
    for (const std::string& file : FilesOf(now)) {
        const std::string* was = FileIn(before_, file);
        const std::string* will = FileIn(after_, file);
        const std::string* is = FileIn(now, file);
        std::string problem;
        if (file == kLibraryFile) {
            continue;  // its cards are weighed below, prefixes of an import included
        } else if (file == kLastGoodCopy) {
            SweepState copy = before_;  // the folder as it was, with the copy's library
            if (is != nullptr) copy.library = *is;
            if (is != nullptr && *is != before_.library && *is != after_.library &&
                !SameFile(is, was) && !SameFile(is, will) &&
                !(operation_.acceptableBetween &&
                  operation_.acceptableBetween(before_, after_, copy)))
                problem = "the last good copy is none of the libraries before or after";
        } else if (file.starts_with(kLastGoodMarkups)) {
            // A copy a save could not renew is as before; one the next start renewed is the
            // markup file as that found it (a program's edit); a copy is never a partial file.
            if (is != nullptr && !SameFile(is, was) && !SameFile(is, will) &&
                !CopiesAMarkupFile(now, file, *is))
                problem = "a markup's last good copy is neither as before nor as after";
        } else if (was == nullptr && will == nullptr) {
            if (!IsTemporaryElsewhere(file)) problem = "left over";
        } else if (SameFile(was, will)) {
            if (!SameFile(is, was)) problem = "changed, though the operation leaves it alone";
        } else if (committed && libraryChanges) {
            if (!SameFile(is, will)) problem = "as before, though the library is as after";
        } else if (rolledBack) {
            if (!SameFile(is, was) && !(was == nullptr && SameFile(is, will)))
                problem = "not as before, though the library is as before";
        } else if (!SameFile(is, was) && !SameFile(is, will)) {
            problem = "neither as before nor as after";
        }
        if (!problem.empty()) differences += "\n    " + problem + ": " + file;
    }
    if (libraryChanges && !committed && !rolledBack &&
        !(operation_.acceptableBetween && operation_.acceptableBetween(before_, after_, now)))
        differences += "\n    the library is neither as before nor as after";
    if (!differences.empty())
        Fault(label, "after the next start the folder is in neither state:" + differences);
}

void Sweeper::Point(const Injection& injection, const std::string& kind) {
    ++outcome_.points[kind];
    const std::string label = kind + " at " + Describe(injection.at);
    Reset();
    const TracedRun run = operation_.run(work_, injection);
    CheckWrites(run, label);
    if (run.output.find("[the run took too long") != std::string::npos) {
        Fault(label, "the operation hung");
        return;
    }
    if (run.signal != 0 && !run.cut) {
        Fault(label,
              "the operation ended by signal " + std::to_string(run.signal) + ":\n" + run.output);
        return;
    }
    const bool failure = injection.action == Injection::Action::Fail ||
                         injection.action == Injection::Action::ShortWrite;
    // After a failure the program runs on, and what it shows must hold at once; after a cut,
    // what the next start makes of it.
    const SweepState left = Observe(work_);
    if (failure) CheckCards(left, label);
    if (operation_.check) {
        const std::string problem = operation_.check(before_, after_, left);
        if (!problem.empty()) Fault(label, problem);
    }
    const TracedRun start = operation_.nextStart(work_);
    if (start.exitCode != 0) {
        Fault(label, "the next start does not open the library:\n" + start.output);
        return;
    }
    const SweepState settled = Observe(work_);
    if (!failure) CheckCards(settled, label);
    CheckSettled(settled, label);
    if (failure) CheckFailure(run, injection, left, label);
}

// A failure was told, named, and the operation run again succeeds; one that changed nothing
// for good was not told.
void Sweeper::CheckFailure(const TracedRun& run, const Injection& injection, const SweepState& left,
                           const std::string& label) {
    const bool triedAgain = operation_.triesAgainInTheSameRun && run.exitCode == kSucceededAgain;
    if (Committed(left) && !triedAgain) {
        if (run.exitCode != 0)
            Fault(label, "it took effect but reported a failure:\n" + run.output);
        return;
    }
    if (run.exitCode == 0)
        Fault(label, "it did not take effect but reported success:\n" + run.output);
    const std::string reason = std::generic_category().message(injection.error);
    if (injection.action == Injection::Action::Fail && run.output.find(reason) == std::string::npos)
        Fault(label, "the user was not told \"" + reason + "\":\n" + run.output);
    if (operation_.triesAgainInTheSameRun) {
        if (run.exitCode != kSucceededAgain)
            Fault(label, "tried again, it does not succeed:\n" + run.output);
        return;
    }
    const TracedRun again = operation_.run(work_, {});
    if (again.exitCode != 0 || !Committed(Observe(work_)))
        Fault(label, "run again, it does not succeed:\n" + again.output);
}

SweepOutcome Sweeper::Run() {
    fs::create_directories(work_);
    for (const char* folder : kLibraryFolders) fs::create_directories(work_ / folder);
    operation_.prepare(work_);
    fs::copy(work_, pristine_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);

    // The state before is the one in which counting begins: what the set-up made is part of it.
    Reset();
    const TracedRun first = operation_.run(work_, {Injection::Action::Kill, 1, 0});
    before_ = Observe(work_);
    Reset();
    const TracedRun clean = operation_.run(work_, {});
    after_ = Observe(work_);
    calls_ = clean.calls;
    outcome_.calls = calls_.size();
    if (!first.injected || clean.exitCode != 0) {
        Fault("untouched", "the operation does not succeed: " + clean.output);
        return outcome_;
    }
    CheckWrites(clean, "untouched");
    CheckCards(after_, "untouched");

    for (std::size_t at = 1; at <= calls_.size(); ++at) {
        const FileCall& call = calls_[at - 1];
        for (const int error : ErrorsFor(call, options_.night))
            Point({Injection::Action::Fail, at, error}, ErrorName(error));
        if (options_.night &&
            (call.kind == FileCallKind::Write || call.kind == FileCallKind::Pwrite))
            Point({Injection::Action::ShortWrite, at, 0}, "short write");
        Point({Injection::Action::Kill, at, 0}, "kill");
        Point({Injection::Action::PowerCut, at, 0}, "power cut");
    }
    Point({Injection::Action::PowerCut, calls_.size() + 1, 0}, "power cut");
    return outcome_;
}

}  // namespace

std::vector<int> ErrorsFor(const FileCall& call, bool night) {
    using K = FileCallKind;
    std::vector<int> errors = {EIO};
    const bool full = Writes(call.kind) || MakesNames(call.kind) || call.kind == K::Fsync ||
                      call.kind == K::Fdatasync || (call.kind == K::Open && call.creates);
    if (full) errors.push_back(ENOSPC);
    if (IsPathCall(call.kind)) errors.push_back(EACCES);
    if (!night) return errors;
    if (full) errors.push_back(EDQUOT);
    if (IsPathCall(call.kind) && call.changes) errors.push_back(EROFS);
    if (IsPathCall(call.kind)) errors.push_back(EPERM);
    if (Writes(call.kind) || call.kind == K::Ftruncate) errors.push_back(EFBIG);
    if (call.kind == K::Open) errors.push_back(EMFILE);
    if (call.kind == K::Open || call.kind == K::Unlink || call.kind == K::Rename)
        errors.push_back(ENOENT);
    errors.push_back(EINTR);
    return errors;
}

std::size_t SweepOutcome::PointCount() const {
    std::size_t count = 0;
    for (const auto& [kind, n] : points) count += n;
    return count;
}

std::string SweepOutcome::Summary(const std::string& operation) const {
    std::ostringstream text;
    text << "fault sweep: " << operation << ": " << calls << " file-system calls, " << PointCount()
         << " points (";
    bool first = true;
    for (const auto& [kind, n] : points) {
        text << (first ? "" : ", ") << kind << ' ' << n;
        first = false;
    }
    text << "): ";
    if (faults.empty()) {
        text << "all held";
    } else {
        text << faults.size() << " did not hold";
    }
    return text.str();
}

SweepOutcome Sweep(const SweptOperation& operation, const SweepOptions& options) {
    return Sweeper(operation, options).Run();
}

}  // namespace lumotest
