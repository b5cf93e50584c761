#pragma once

// Copy to Library: titles that are only on the reader come home. Their edition files and markups
// are fetched in one job into a private staging folder; only then does each edition that arrived
// whole go into the book directory, in its owner's folder under the reader's file name, with a
// card. A file that is not an edition, or not of the size the reader listed, is not added; a
// cancelled or failed job leaves nothing of the titles it did not finish.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "library/LXMarkup.h"

class CLXLibraryDoc;
class CLXSettingsStore;

namespace lumo {

struct ReaderShelf;

// A title that was not copied, and why.
struct CopyNote {
    std::string name;  // the title, or its file name on the reader when it has none
    std::string reason;
};

struct CopyItem {
    int listIndex = 0;
    std::string name;
    std::string fileName;  // on the reader
    std::string owner;
    std::optional<std::uint64_t> listedSize;
    std::size_t firstFile = 0;       // the edition's place in the job; its markups follow it
    std::vector<CLXMarkup> markups;  // one per markup file, its path in the staging folder
};

struct CopyPlan {
    std::filesystem::path staging;
    std::vector<CopyItem> items;
    std::vector<std::string> remoteNames;  // the fetch job
    std::vector<std::string> localPaths;
    int heldAlready = 0;  // titles not fetched: the library holds them with their files
    std::vector<CopyNote> refused;
    std::uint64_t listedBytes = 0;  // what the job fetches, as the reader lists it
};

// Plans the copy of the titles of the reader's list given by listIndexes into a new staging
// folder under stagingRoot. Titles with a problem, unknown indexes and titles the library holds
// with their files are left out.
CopyPlan PlanCopy(const ReaderShelf& shelf, const std::vector<int>& listIndexes,
                  const CLXLibraryDoc& library, const std::filesystem::path& stagingRoot);

struct CopyOutcome {
    std::vector<int> cards;  // the cards that took a copied title
    int heldAlready = 0;     // planned or found on arrival
    int markupsAttached = 0;
    std::vector<CopyNote> notAdded;    // arrived but refused
    std::vector<CopyNote> notReached;  // the job ended before them
};

// After the fetch job: the first fetchedCount files of the plan arrived whole. Adds their
// titles and markups (markups into the reader's folder of the book directory) and removes the
// staging folder. The library is not saved here.
CopyOutcome FinishCopy(const CopyPlan& plan, std::size_t fetchedCount, CLXLibraryDoc& library,
                       const CLXSettingsStore& settings, const std::string& readerId);

// Sentences for the summary: what was copied, what the library held, and each title that was
// not added, by name, with its reason.
std::string CopySummary(const CopyPlan& plan, const CopyOutcome& outcome);

}  // namespace lumo
