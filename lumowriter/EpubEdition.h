#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "lumowriter/EditionPacker.h"
#include "lumowriter/EpubPackage.h"

namespace lumowriter {

// What the user chose for an edition made of a book.
struct BookChoices {
    std::string title;   // empty: the book's own
    std::string author;  // empty: the book's own
    std::string identifier;
    std::string generator;
    unsigned options = 0;
    const std::atomic<bool>* stop = nullptr;
    std::function<void(int range, int position, const std::string& status)> progress;
};

struct BookEdition {
    int result = 0;      // a LUMOEBOOK_ result
    std::string reason;  // why it failed, as sentences
    EditionLayout layout;
};

// Lays out an edition of an EPUB book held in bytes: the info entry from the book's metadata, a
// contents page ("contents.html", first) from its table of contents, and a page per spine
// document that holds text, in reading order, with the links between them kept (to the page and
// the anchor they name). Nothing is read but the book's own entries.
BookEdition LayOutEpub(const std::string& bytes, const BookChoices& choices);

// The book's metadata; false, with the reason, when the book cannot be read.
bool ReadEpubMetadata(const std::string& bytes, EpubMetadata& metadata, std::string& reason);

}  // namespace lumowriter
