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
// The collation number of each text, as CollationRanks gives them: texts that collate alike, letter
// case ignored, have the same number.
std::vector<std::uint32_t> collationRanks(const std::vector<const std::string*>& texts);

class CollationRanks {
public:
    using TextOf = const std::string& (*)(const CLXCard&);

    explicit CollationRanks(TextOf text) : text_(text) {}

    // One number per card of the document, by card index. It only reads the cards.
    const std::vector<std::uint32_t>& of(const CLXLibraryDoc& document);
    // The cards in the order of their numbers, cards of the same number in library order.
    const std::vector<int>& order(const CLXLibraryDoc& document);
    // True when the numbers are those of the document's texts as they are.
    bool current(const CLXLibraryDoc& document) const;

private:
    void rank(const CLXLibraryDoc& document);

    TextOf text_;
    bool valid_ = false;
    std::uint64_t version_ = 0;
    std::vector<std::uint32_t> ranks_;
    std::vector<int> order_;
};
