/*
 * Plans and finishes the copy of titles from a reader into the library. PlanCopy turns the chosen
 * list indexes into one fetch job: the parallel lists remoteNames and localPaths, in which each
 * title's edition is followed by its markups, all staged under numbered names in a new temporary
 * folder. After the job, FinishCopy walks the items against the count of files that arrived,
 * checks each edition's size, adds it as a card, moves its markups into the reader's folder under
 * the book directory and deletes the staging folder. CopySummary turns the plan and the outcome
 * into text for the user.
 */
#include "transfers/CopyToLibrary.h"

#include <unistd.h>

#include <algorithm>

#include "library/FileUtil.h"
#include "library/LXLibraryDoc.h"
#include "library/SafeNames.h"
#include "library/SettingsStore.h"
#include "library/Translation.h"
#include "transfers/ReaderShelf.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Markup files larger than this are not what a reader writes.
constexpr std::uint64_t kMostMarkupBytes = 64u << 20;

fs::path NewStagingFolder(const fs::path& root) {
    std::string pattern = (root / "copy-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer with a unique suffix and creates the folder; an
    // empty path tells the caller it failed.
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

std::string NameOf(const ReaderTitle& title) {
    return title.title.empty() ? title.fileName : title.title;
}

// Moves a fetched markup file into the reader's markup folder; the record's path follows it.
bool PlaceMarkup(CLXMarkup& markup, const fs::path& folder, const std::string& name) {
    // The folder is made even when the read failed, and its own error is ignored; a failed read or
    // a failed write both return false, and only success moves the record's path.
    const auto bytes = ReadWholeFile(markup.path, kMostMarkupBytes);
    std::error_code error;
    fs::create_directories(folder, error);
    const std::string target = (folder / SafeNameComponent(name)).string();
    if (!bytes || !WriteFileAtomically(target, *bytes)) return false;
    markup.SetPathAndKind(target, markup.kind);
    return true;
}

bool SizeAsListed(const CopyItem& item, const std::string& staged, std::string& reason) {
    std::error_code error;
    // A staged file whose size cannot be read is taken as never fetched.
    const std::uint64_t size = fs::file_size(staged, error);
    if (error) {
        reason = Tr("The file did not arrive.");
        return false;
    }
    // With no listed size any size passes; a listed 1000 against 998 received is refused with both
    // numbers in the reason.
    if (item.listedSize && *item.listedSize != size) {
        reason = Fill(TrN("The reader listed %1 byte for %2 but sent %3.",
                          "The reader listed %1 bytes for %2 but sent %3.", *item.listedSize),
                      {std::to_string(*item.listedSize), item.fileName, std::to_string(size)});
        return false;
    }
    return true;
}

}  // namespace

CopyPlan PlanCopy(const ReaderShelf& shelf, const std::vector<int>& listIndexes,
                  const CLXLibraryDoc& library, const fs::path& stagingRoot) {
    CopyPlan plan;
    std::vector<int> indexes = listIndexes;
    // Sorting and dropping repeats plans each index once and in rising order: {3, 1, 3} becomes
    // {1, 3}.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (int index : indexes) {
        const ReaderTitle* title = shelf.ByListIndex(index);
        if (title == nullptr) {
            plan.refused.push_back({"Title " + std::to_string(index),
                                    Tr("The reader's list has no readable title of that number.")});
            continue;
        }
        if (!title->problem.empty()) {
            plan.refused.push_back({NameOf(*title), title->problem});
            continue;
        }
        const int card = library.FindCard(title->owner, title->url);
        // Having a card is not enough: the title is skipped only when IsRegularFileNoFollow
        // accepts the card's stored path; otherwise it is fetched again.
        if (card >= 0 && IsRegularFileNoFollow(library.CardAt(card).storedPath)) {
            ++plan.heldAlready;
            continue;
        }
        // The staging folder is made at the first title that has to be fetched, so a plan in which
        // every title is held makes none; when making it fails the path stays empty, and each
        // later title tries again and is refused the same way.
        if (plan.staging.empty() && (plan.staging = NewStagingFolder(stagingRoot)).empty()) {
            plan.refused.push_back({NameOf(*title), Tr("No temporary folder could be made.")});
            continue;
        }
        CopyItem& item = plan.items.emplace_back();
        item.listIndex = index;
        item.name = NameOf(*title);
        item.fileName = title->fileName;
        item.owner = title->owner;
        item.listedSize = title->size;
        // firstFile is taken before the edition's name is pushed; remoteNames and localPaths grow
        // together, so one position names both sides of a file.
        item.firstFile = plan.remoteNames.size();
        plan.listedBytes += title->size.value_or(0);
        const std::string stem = std::to_string(index);
        plan.remoteNames.push_back(title->fileName);
        // Staged names come from the list index, unique after deduplication, so two titles with
        // the same file name cannot collide: index 4 stages as 4.lx and its markups as 4 plus each
        // markup extension.
        plan.localPaths.push_back((plan.staging / (stem + ".lx")).string());

        const std::string base = BareFileName(title->fileName);
        // flags[kind - 1] pairs the kinds from Annotation to Note with this order, so Annotation
        // reads the annotations flag.
        const bool flags[] = {title->annotations, title->highlights, title->notes};
        for (std::uint32_t kind = CLXMarkup::Annotation; kind <= CLXMarkup::Note; ++kind) {
            if (!flags[kind - 1]) continue;
            const std::string extension = CLXMarkup::ExtensionOf(kind);
            CLXMarkup& markup = item.markups.emplace_back();
            markup.SetPathAndKind((plan.staging / (stem + extension)).string(), kind);
            markup.SetTitleOwner(title->owner);
            // On the reader a markup is named by the edition's BareFileName plus the kind's
            // extension.
            plan.remoteNames.push_back(base + extension);
            plan.localPaths.push_back(markup.path);
        }
    }
    return plan;
}

CopyOutcome FinishCopy(const CopyPlan& plan, std::size_t fetchedCount, CLXLibraryDoc& library,
                       const CLXSettingsStore& settings, const std::string& readerId) {
    CopyOutcome outcome;
    outcome.heldAlready = plan.heldAlready;
    const fs::path markupFolder =
        fs::path(settings.StringOr("Data Locations", "BookDir")) / SafeNameComponent(readerId);
    for (const CopyItem& item : plan.items) {
        // Files arrive in job order. If title A holds files 0 to 2 (edition and two markups) and
        // title B holds file 3, a fetchedCount of 2 adds A with its first markup only and puts B
        // among the titles not reached.
        if (item.firstFile >= fetchedCount) {
            outcome.notReached.push_back({item.name, Tr("The copy ended before it.")});
            continue;
        }
        const std::string& staged = plan.localPaths[item.firstFile];
        std::string reason;
        bool heldAlready = false;
        // When the size check fails, AddCopiedTitle is not called and the reason set by
        // SizeAsListed is kept.
        const int card = SizeAsListed(item, staged, reason)
                             ? library.AddCopiedTitle(staged, item.fileName, reason, heldAlready)
                             : -1;
        if (heldAlready) ++outcome.heldAlready;
        if (card < 0) {
            // A title that the library turned out to hold already is counted, not reported as
            // refused.
            if (!heldAlready) outcome.notAdded.push_back({item.name, reason});
            continue;
        }
        outcome.cards.push_back(card);
        // Markups are named after the stored edition, not the staged number, so they match the
        // card's file.
        const std::string base = BareFileName(library.CardAt(card).storedPath);
        for (std::size_t m = 0; m < item.markups.size(); ++m) {
            // A markup is placed only when its own position, firstFile + 1 + m, lies within the
            // files that arrived.
            if (item.firstFile + 1 + m >= fetchedCount) break;
            // A copy is changed, so the plan stays as it was.
            CLXMarkup markup = item.markups[m];
            markup.SetReaderId(readerId);
            if (PlaceMarkup(markup, markupFolder, base + CLXMarkup::ExtensionOf(markup.kind)) &&
                library.AttachMarkup(markup))
                ++outcome.markupsAttached;
        }
    }
    // The titles came from the reader, so they are on it.
    std::vector<CLXCard> copied;
    for (int card : outcome.cards) copied.push_back(library.CardAt(card));
    // All added titles are marked together after every item has been handled.
    if (!copied.empty()) library.MarkTitlesSent(copied);
    std::error_code ignored;
    // The staging folder is removed even when nothing was added, with any error ignored; files
    // that were not placed go with it.
    if (!plan.staging.empty()) fs::remove_all(plan.staging, ignored);
    return outcome;
}

std::string CopySummary(const CopyPlan& plan, const CopyOutcome& outcome) {
    const std::size_t copied = outcome.cards.size();
    std::string text = copied == 0 ? Tr("No title was copied to the library.")
                                   : Fill(TrN("Copied %1 title to the library.",
                                              "Copied %1 titles to the library.", copied),
                                          {std::to_string(copied)});
    const auto markups = static_cast<unsigned long>(outcome.markupsAttached);
    if (markups > 0)
        text += " " + Fill(TrN("%1 markup file came with them.", "%1 markup files came with them.",
                               markups),
                           {std::to_string(markups)});
    const auto held = static_cast<unsigned long>(outcome.heldAlready);
    if (held > 0)
        text +=
            " " + Fill(TrN("%1 title was already in the library and not fetched again.",
                           "%1 titles were already in the library and not fetched again.", held),
                       {std::to_string(held)});
    const std::size_t notReached = outcome.notReached.size();
    if (notReached > 0)
        text +=
            " " + Fill(TrN("%1 title was not copied because the copy ended early.",
                           "%1 titles were not copied because the copy ended early.", notReached),
                       {std::to_string(notReached)});
    // The named notes follow the counts, one per line as name and reason: the refusals from
    // planning first, then the titles refused on arrival, then those the job did not reach.
    std::vector<CopyNote> named = plan.refused;
    named.insert(named.end(), outcome.notAdded.begin(), outcome.notAdded.end());
    named.insert(named.end(), outcome.notReached.begin(), outcome.notReached.end());
    for (const CopyNote& note : named) text += "\n" + Fill(Tr("%1: %2"), {note.name, note.reason});
    return text;
}

}  // namespace lumo
