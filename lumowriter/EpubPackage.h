#pragma once

#include <string>
#include <vector>

#include "lumowriter/ZipReader.h"

namespace lumowriter {

// What a book says about itself, each value with its white space collapsed.
struct EpubMetadata {
    std::string title;
    std::string authors;  // the creators who wrote it, as the library shows several: "A & B"
    std::string isbn;     // digits only, with a valid check digit
    std::string publisher;
    std::string genre;  // the first subject
    std::string language;
    std::string date;
};

// A place in the book: an entry's path in the zip and an anchor in it.
struct BookTarget {
    std::string path;
    std::string fragment;
};

struct TocEntry {
    std::string label;
    BookTarget target;  // path empty when the entry points nowhere in the book
    std::vector<TocEntry> children;
};

struct SpineItem {
    std::string path;
    std::string mediaType;
    bool linear = true;
};

// An EPUB 2 or 3 book's package: container, package document, spine and table of contents (the
// EPUB 3 navigation document, else the EPUB 2 NCX).
struct EpubPackage {
    EpubMetadata metadata;
    // The reading order: the spine's linear items, then those marked linear="no" (notes and the
    // like, which links reach), in spine order.
    std::vector<SpineItem> spine;
    std::vector<TocEntry> toc;
};

// How a book failed to be read.
enum class EpubFault { Damaged, Protected };

// Reads the package of the book in zip. False, with a sentence saying why and what kind of
// fault it is, when the book is damaged, incomplete or protected by DRM.
bool ReadEpubPackage(ZipReader& zip, EpubPackage& package, std::string& problem, EpubFault& fault);

// The path in the book that href names from the entry at base ("OEBPS/text/ch1.xhtml"): %xx
// decoded, "." and ".." resolved. False when it climbs out of the book or is an address of
// another scheme.
bool ResolveBookPath(const std::string& base, const std::string& href, BookTarget& target);

}  // namespace lumowriter
