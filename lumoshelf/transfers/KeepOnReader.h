#pragma once

// Categories kept on the reader: on every connection, and on demand, the titles of the marked
// categories that the reader lacks are sent in one job, within its free flash. Nothing is ever
// removed from the reader by it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/LXCategory.h"

class CLXLibraryDoc;
class CLXSettingsStore;

namespace lumo {

struct ReaderShelf;

// The switch for all kept categories at once: "Reader Transfers"/"KeepCategories", on unless it
// is 0.
bool KeepingCategoriesOn(const CLXSettingsStore& settings);
void SetKeepingCategories(CLXSettingsStore& settings, bool on);

// The identifiers of the categories marked "Keep on the reader" that are not deleted.
std::vector<std::string> KeptCategoryIds(const CLXCategoryList& categories);

struct KeepPlan {
    std::vector<int> toSend;         // card indexes, in library order
    std::vector<std::string> files;  // the send list: each edition, then its markups
    std::uint64_t bytes = 0;         // what the send writes
    std::vector<int> leftForSpace;   // titles the reader lacks that do not fit
    std::vector<int> notOnPC;        // titles the reader lacks whose file is not on the PC
    int alreadyOnReader = 0;

    bool Empty() const { return toSend.empty(); }
};

// What the reader lacks of the given categories (a title filed in one of them, not a reader
// software package), by the reader's title list. With a known free flash, titles are taken in
// library order while they fit; without one, all of them.
KeepPlan PlanKeep(const CLXLibraryDoc& library, const std::vector<std::string>& categoryIds,
                  const ReaderShelf& shelf, std::optional<std::uint64_t> flashFree);

// "Sent 3 titles of the kept categories to the reader; 2 did not fit." and the like.
std::string KeepSummary(const KeepPlan& plan, int sent);

}  // namespace lumo
