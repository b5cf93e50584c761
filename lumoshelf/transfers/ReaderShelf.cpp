/*
 * Builds and maintains the ReaderShelf. ReadReaderShelf turns each title-list line into a
 * ReaderTitle, counting damaged lines and flagging unusable or repeated file names, and
 * MarkLibraryMembership records which titles the library holds. NoteSentTitles folds a finished
 * send into the shelf, appending new titles after the last index so that the titles stay sorted by
 * listIndex, as ByListIndex's binary search needs. ParseFlashFree and ReadFlashFree get the free
 * flash from the status text, which NoteSentTitles then lowers by the bytes written.
 */
#include "transfers/ReaderShelf.h"

#include <algorithm>
#include <unordered_set>

#include "library/FileUtil.h"
#include "library/LXCard.h"
#include "library/LXLibraryDoc.h"
#include "library/LXMarkup.h"
#include "library/ReaderTitleList.h"
#include "library/SafeNames.h"
#include "library/Translation.h"
#include "lumolink/LumoStatus.h"

namespace lumo {
namespace {

// The longest file name the book directory's file systems take.
constexpr std::size_t kMaxFileName = 255;
// 2^31 - 1, the largest free flash accepted.
constexpr std::uint64_t kMostFlashFree = 0x7FFFFFFF;

// The lookup's error is dropped, so a missing field reads as whatever FieldOfLine left in the
// empty string.
std::string Field(std::string_view line, const char* key) {
    std::string value;
    CLXReaderTitleList::FieldOfLine(line, key, value);
    return value;
}

std::optional<std::uint64_t> Number(const std::string& text) {
    // At most 19 digits keeps the value below 10^19, under the 64-bit limit, so the loop cannot
    // overflow; signs, spaces and other characters are rejected, so "12a" gives nothing.
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::string NameProblem(const std::string& name) {
    // The path test comes first, so "../x" gets the path message rather than the storage one.
    if (name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
        return Tr("The reader names this file with a path that leads out of its folder.");
    // An empty name falls through to here; the extension test lowercases, so "Book.LX" passes.
    if (name.empty() || name.size() > kMaxFileName || name.front() == '.' ||
        ReplaceForbiddenNameChars(name) != name || LowerExtension(name) != ".lx")
        return Tr("The library cannot store a file of this name.");
    return {};
}

}  // namespace

std::uint64_t ReaderShelf::TitleBytes() const {
    std::uint64_t bytes = 0;
    // Titles whose size is unknown count as zero.
    for (const ReaderTitle& title : titles) bytes += title.size.value_or(0);
    return bytes;
}

std::vector<int> ReaderShelf::MissingFromLibrary() const {
    std::vector<int> missing;
    for (const ReaderTitle& title : titles)
        if (!title.inLibrary) missing.push_back(title.listIndex);
    return missing;
}

const ReaderTitle* ReaderShelf::ByListIndex(int listIndex) const {
    // Binary search works only because titles stay in ascending listIndex order; damaged lines
    // leave gaps, so a position in the vector is not a list index.
    const auto found = std::lower_bound(
        titles.begin(), titles.end(), listIndex,
        [](const ReaderTitle& title, int index) { return title.listIndex < index; });
    return found != titles.end() && found->listIndex == listIndex ? &*found : nullptr;
}

int ReadReaderShelf(const CLXReaderTitleList& list, ReaderShelf& shelf) {
    // Only the titles and the damage counters are reset; readerId, readAt and the flash fields
    // keep their values.
    shelf.titles.clear();
    shelf.damagedLines = 0;
    shelf.firstError = 0;
    int count = 0;
    if (const int error = list.Count(count)) return error;
    shelf.titles.reserve(static_cast<std::size_t>(count));
    std::unordered_set<std::string> names;
    std::string line;
    for (int i = 0; i < count; ++i) {
        std::string fileName;
        int error = list.TitleLine(i, line);
        if (error == 0) error = CLXReaderTitleList::FieldOfLine(line, "filename", fileName);
        if (error != 0) {
            // Counts every damaged line but keeps only the error of the first one.
            if (shelf.damagedLines++ == 0) shelf.firstError = error;
            continue;
        }
        ReaderTitle& title = shelf.titles.emplace_back();
        title.listIndex = i;
        title.title = Field(line, "title");
        title.author = Field(line, "author");
        title.publisher = Field(line, "publisher");
        title.owner = ReaderTitleOwner(Field(line, "username"));
        title.url = ReaderTitleUrl(Field(line, "url"), fileName);
        title.size = Number(Field(line, "size"));
        title.annotations = CLXReaderTitleList::FlagSaysYes(Field(line, "LA"));
        title.highlights = CLXReaderTitleList::FlagSaysYes(Field(line, "LH"));
        title.notes = CLXReaderTitleList::FlagSaysYes(Field(line, "LN"));
        title.problem = NameProblem(fileName);
        // Only names with no other problem enter the set, so with "A.lx" then "a.lx" the first
        // stays clean and the second is flagged.
        if (title.problem.empty() && !names.insert(ToLower(fileName)).second)
            title.problem = Tr("The reader lists this file more than once.");
        title.fileName = std::move(fileName);
    }
    return 0;
}

void MarkLibraryMembership(ReaderShelf& shelf, const CLXLibraryDoc& library) {
    for (ReaderTitle& title : shelf.titles)
        title.inLibrary = library.FindCard(title.owner, title.url) >= 0;
}

void NoteSentTitles(ReaderShelf& shelf, const std::vector<SentTitle>& sent) {
    std::uint64_t written = 0;
    for (const SentTitle& item : sent) {
        written += item.bytes;
        // File names are matched without regard to case, the same way ReadReaderShelf detects
        // repeats.
        auto found = std::find_if(shelf.titles.begin(), shelf.titles.end(), [&](const auto& t) {
            return EqualsNoCase(t.fileName, item.fileName);
        });
        if (found == shelf.titles.end()) {
            // A title new to the shelf goes after the last index, so the order ByListIndex needs
            // is kept.
            const int next = shelf.titles.empty() ? 0 : shelf.titles.back().listIndex + 1;
            found = shelf.titles.insert(shelf.titles.end(), ReaderTitle{});
            found->listIndex = next;
        }
        const CLXCard& card = *item.card;
        found->fileName = item.fileName;
        found->title = card.title;
        found->author = card.author;
        found->publisher = card.pubName;
        found->owner = ReaderTitleOwner(card.username);
        found->url = card.url;
        found->size = item.bytes;
        found->inLibrary = true;
        // The send succeeded, so any earlier problem with this title no longer applies.
        found->problem.clear();
        for (const CLXMarkup& markup : card.markups) {
            // Only markups taken from this reader count, and the flags are only ever set here,
            // never cleared.
            if (!EqualsNoCase(markup.readerId, shelf.readerId)) continue;
            found->annotations |= markup.kind == CLXMarkup::Annotation;
            found->highlights |= markup.kind == CLXMarkup::Highlight;
            found->notes |= markup.kind == CLXMarkup::Note;
        }
    }
    // The subtraction stops at zero: 1000 bytes free with 1500 written gives 0; an unknown free
    // flash stays unknown.
    if (shelf.flashFree) shelf.flashFree = *shelf.flashFree - std::min(*shelf.flashFree, written);
}

std::optional<std::uint64_t> ParseFlashFree(const std::string& text, std::string& problem) {
    // Only spaces are trimmed, so " 4096 " becomes "4096", while a text of nothing but spaces
    // counts as missing.
    const auto first = text.find_first_not_of(' ');
    const std::string number = first == std::string::npos
                                   ? std::string()
                                   : text.substr(first, text.find_last_not_of(' ') + 1 - first);
    if (number.empty()) {
        problem = Tr("The reader's status does not say how much flash is free.");
        return std::nullopt;
    }
    // A leading minus gets its own message before Number would reject it as just any non-digit.
    if (number.front() == '-') {
        problem = Fill(Tr("The reader's status gives a negative free flash (%1)."), {number});
        return std::nullopt;
    }
    const auto value = Number(number);
    // "2147483648" parses but is over the limit, and "12.5" fails to parse; both get the
    // absurd-value message.
    if (!value || *value > kMostFlashFree) {
        problem =
            Fill(Tr("The reader's status gives a free flash that cannot be right (%1)."), {number});
        return std::nullopt;
    }
    problem.clear();
    return value;
}

std::optional<std::uint64_t> ReadFlashFree(CLumoStatus& status, std::string& problem) {
    tPI_STRING text;
    if (status.GetFlashFreeText(text) != EB_ERR_SUCCESS) {
        problem = kStatusUnreadable;
        return std::nullopt;
    }
    return ParseFlashFree(text.str(), problem);
}

}  // namespace lumo
