#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CLXCard;
class CLXFilter;

// What the filter looks at in the cards, kept so that a filter goes over a large library within
// a frame: the texts that keywords are looked for in, lower-cased in one buffer, and each card's
// author, owner name and categories as numbers of distinct values, so that each distinct value is
// matched once. The outcomes of recent filters are kept: a filter met again costs nothing, and one
// that can only narrow a kept outcome (a keyword that grew) looks only at that outcome's cards.
// The cards that pass are exactly those that CLXFilter::Passes passes, in library order.
class CardSearchIndex {
public:
    // The cards changed in a way not told card by card (read, removed, inserted, refiled):
    // everything is read again when it is next needed.
    void Reset();
    // The last card was appended.
    void CardAppended(const std::vector<CLXCard>& cards);
    // The card at index was replaced.
    void CardReplaced(const std::vector<CLXCard>& cards, size_t index);
    // Reads now what the filters need, rather than with the next filter.
    void Prepare(const std::vector<CLXCard>& cards);
    bool Prepared() const { return valuesBuilt_ && textsBuilt_; }
    // The indexes of the cards that pass the filter, in library order; valid until the next call.
    const std::vector<int>& Match(const std::vector<CLXCard>& cards, const CLXFilter& filter);
    // The authors and the owner names of the cards, each once, in no particular order.
    std::vector<std::string> DistinctAuthors(const std::vector<CLXCard>& cards);
    std::vector<std::string> DistinctUsernames(const std::vector<CLXCard>& cards);
    // Counts every change of the cards it was told of.
    std::uint64_t Version() const { return version_; }

private:
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>()(text);
        }
    };
    // The distinct values of one field, each with its number and the number of cards that
    // hold it.
    struct DistinctValues {
        std::vector<std::string> values;
        std::vector<std::uint32_t> holders;
        std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> numbers;
        std::uint32_t Take(std::string_view value);
        void Leave(std::uint32_t number) { --holders[number]; }
        std::vector<std::string> Held() const;
    };
    // A filter without its two switches, and the cards that pass it.
    struct Outcome {
        std::vector<std::string> authors, usernames, categories, keywords;
        std::vector<int> cards;
    };

    void BuildValues(const std::vector<CLXCard>& cards);
    void BuildTexts(const std::vector<CLXCard>& cards);
    void AddValuesOf(const CLXCard& card);
    std::uint32_t TakeCategorySet(const std::vector<std::string>& ids);
    void AppendTextsOf(const CLXCard& card);
    std::string_view TextsOf(size_t index) const;
    void Changed();
    std::vector<int> FullMatch(const std::vector<CLXCard>& cards, const CLXFilter& filter,
                               const std::vector<std::string>& keywords);
    std::vector<int> NarrowedMatch(const std::vector<int>& base,
                                   const std::vector<std::string>& keywords) const;
    bool KeywordsFound(size_t index, const std::vector<std::string>& keywords) const;

    bool valuesBuilt_ = false;
    DistinctValues authors_, usernames_, categorySets_;
    std::vector<std::vector<std::string>> categoriesOfSet_;
    std::vector<std::uint32_t> authorOf_, usernameOf_, categorySetOf_;

    bool textsBuilt_ = false;
    std::string setKey_;                // room to spell a category list in
    std::string texts_;                 // each card's non-empty texts, each ended by a zero byte
    std::vector<std::size_t> textsAt_;  // where each card's texts begin, and the end

    std::deque<Outcome> recent_;  // the most recent first
    std::vector<int> result_;
    std::uint64_t version_ = 0;
};
