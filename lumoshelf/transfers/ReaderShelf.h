#pragma once

// What the reader holds, as its title list last told it: every title, whether or not the library
// holds it, with the free flash of the reader's status. The Reader view shows it, Copy to Library
// and the kept categories plan from it, and what lumoshelf itself sends or copies keeps it
// current without reading the list again.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CLXCard;
class CLumoStatus;
class CLXLibraryDoc;
class CLXReaderTitleList;

namespace lumo {

struct ReaderTitle {
    int listIndex = 0;  // the title's place in the reader's list, as lumoctl numbers it
    std::string fileName;
    std::string title;
    std::string author;
    std::string publisher;
    std::string owner;  // "[none]" when the list names none
    std::string url;    // the identifier, made from the file name when the list gives none
    std::optional<std::uint64_t> size;  // nothing when the list's size is not a number
    bool annotations = false;
    bool highlights = false;
    bool notes = false;
    bool inLibrary = false;
    // Why the title cannot be copied to the library; empty when it can.
    std::string problem;
};

struct ReaderShelf {
    std::string readerId;
    std::chrono::system_clock::time_point readAt;
    std::vector<ReaderTitle> titles;
    // Title lines that could not be read at all, and the message number of the first.
    int damagedLines = 0;
    int firstError = 0;
    // The free flash in bytes; nothing when the status does not tell it (flashProblem says why).
    std::optional<std::uint64_t> flashFree;
    std::string flashProblem;

    // What the listed titles take, as the list gives their sizes.
    std::uint64_t TitleBytes() const;
    // The titles the library does not hold, by list index.
    std::vector<int> MissingFromLibrary() const;
    const ReaderTitle* ByListIndex(int listIndex) const;
};

// Reads every title of a converted title list; 0, or the list's own error (1001 without a
// count). Titles whose file name is missing count as damaged; names that would leave the book
// directory, that the library cannot store, or that the list gives twice get their problem.
int ReadReaderShelf(const CLXReaderTitleList& list, ReaderShelf& shelf);

// Sets inLibrary of every title: the library holds a card of its identity.
void MarkLibraryMembership(ReaderShelf& shelf, const CLXLibraryDoc& library);

// What a send that ended well put on the reader: each card's edition under its file name, with
// the bytes the send wrote, so that the shelf stays current without reading the list again.
struct SentTitle {
    const CLXCard* card = nullptr;
    std::string fileName;
    std::uint64_t bytes = 0;
};
void NoteSentTitles(ReaderShelf& shelf, const std::vector<SentTitle>& sent);

// The free flash from the status file's text: a decimal number from 0 to 2^31 - 1, the most a
// reader reports. Nothing, with problem set, for a missing, negative or absurd value.
std::optional<std::uint64_t> ParseFlashFree(const std::string& text, std::string& problem);
// The free flash of the reader's status, read through the link when it is not cached; nothing,
// with problem set, when the status cannot be read (kStatusUnreadable) or does not tell it.
inline constexpr const char* kStatusUnreadable = "The reader's status could not be read.";
std::optional<std::uint64_t> ReadFlashFree(CLumoStatus& status, std::string& problem);

}  // namespace lumo
