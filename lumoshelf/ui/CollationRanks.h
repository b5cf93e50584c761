#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CLXCard;
class CLXLibraryDoc;

// The place of each card's text in the locale's collation, letter case ignored, as a number:
// two cards' numbers compare as their texts collate, and texts that collate alike have the same
// number. Each text is collated once, and the numbers are kept while the library's texts stay as
// they are, so that sorting the rows compares numbers only.
class CollationRanks {
public:
    using TextOf = const std::string& (*)(const CLXCard&);

    explicit CollationRanks(TextOf text) : text_(text) {}

    // One number per card of the document, by card index.
    const std::vector<std::uint32_t>& of(const CLXLibraryDoc& document);

private:
    void rank(const CLXLibraryDoc& document);

    TextOf text_;
    bool valid_ = false;
    std::uint64_t version_ = 0;
    std::vector<std::uint32_t> ranks_;
};
