#pragma once

// The fault sweep of one operation. The operation runs once untouched, and its file-system calls
// are counted; then for every call N it runs again from the same start with call N failing (EIO,
// ENOSPC, then EACCES where the call can give it), with the process killed at call N, and with
// the power cut at call N (and once after the operation's last call). After each run:
//   - the library reads and holds the cards, categories and markups of the state before the
//     operation or after it (or what the operation accepts between, an import's prefix);
//   - every edition and markup file a card names is there and whole, as before or after;
//   - nothing was written outside the library's folders and those the operation may write;
//   - the next start opens the library, and then every file in the sweep's folder agrees with
//     the library: as after once the library is as after, as before while it is as before, and
//     no file is left that neither state had (but a hidden temporary file outside the library's
//     folders, where nothing promises to remove it);
//   - after a failure, the user was told what failed, and the operation run again succeeds;
//     an operation that took effect does not report a failure.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/FileCallTracer.h"

namespace lumotest {

// The files under a sweep's folder, and the library they hold, as text.
struct SweepState {
    std::string library;
    std::map<std::string, std::string> files;  // relative path -> bytes; a library as its text
    // The edition and markup files the cards name (relative), each with its card's title.
    std::vector<std::pair<std::string, std::string>> namedFiles;
    bool operator==(const SweepState& other) const = default;
};

struct SweptOperation {
    std::string name;
    // Makes the starting state in the (empty) folder: settings, library, sources. The library
    // lives in "lib" (its file "library.lxl", its books in "lib/Books"), the settings in
    // "config/settings.ini", the desktop's data (the trash) in "data", temporary files in "tmp".
    std::function<void(const std::filesystem::path& folder)> prepare;
    // Runs the operation in the folder: the child reports what the user is told on its standard
    // output or error, and exits with 0 when it reports success.
    std::function<TracedRun(const std::filesystem::path& folder, const Injection& injection)> run;
    // The program's next start on the folder: 0 when it opened the library.
    std::function<TracedRun(const std::filesystem::path& folder)> nextStart;
    // Folders (relative) the operation may write beyond the library's own.
    std::vector<std::string> writableFolders;
    // Files and folders (relative) left out of the comparison of states, which the operation's
    // own check looks at instead.
    std::vector<std::string> unwatchedFiles;
    // Whether a state is the one after the operation; by default, when it is equal. An import
    // that ends in two runs holds the same titles in another order.
    std::function<bool(const SweepState& after, const SweepState& now)> sameAsAfter;
    // Whether a state between before and after is acceptable (an import's prefix); by default
    // none is.
    std::function<bool(const SweepState& before, const SweepState& after, const SweepState& now)>
        acceptableBetween;
    // An operation that only the same run can do again (an undo, whose deletion the program
    // keeps in memory): after a reported failure its run tries once more, and exits with
    // kSucceededAgain when that succeeded.
    bool triesAgainInTheSameRun = false;
    // A check of the operation's own after every run: what did not hold, or nothing.
    std::function<std::string(const SweepState& before, const SweepState& after,
                              const SweepState& now)>
        check;
};

// The exit code of a run that reported a failure, tried again and succeeded.
constexpr int kSucceededAgain = 3;

struct SweepOptions {
    bool night = false;  // every errno, short writes
    std::size_t mostReportedFaults = 10;
};

struct SweepOutcome {
    std::size_t calls = 0;
    std::map<std::string, std::size_t> points;  // per kind of injection
    std::vector<std::string> faults;            // what did not hold, each with its point
    std::size_t PointCount() const;
    std::string Summary(const std::string& operation) const;
};

SweepOutcome Sweep(const SweptOperation& operation, const SweepOptions& options);

// The errors a call of this kind is failed with: EIO, ENOSPC and EACCES where they fit; the night
// sweep adds the rarer ones.
std::vector<int> ErrorsFor(const FileCall& call, bool night);

}  // namespace lumotest
