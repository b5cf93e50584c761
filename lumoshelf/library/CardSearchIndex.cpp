/*
 * Answers filter queries over a card list that the caller keeps and passes into every call,
 * indexing cards by position. Two parts are built lazily: per-card numbers for author, owner name
 * and category list, drawn from tables of distinct values; and one lower-cased text buffer with an
 * offset per card. Match first reuses an identical recent outcome, then tries to narrow one, and
 * only then runs FullMatch; the two switches are applied last. CardAppended, CardReplaced and
 * Reset keep the parts in step and drop the recent outcomes.
 */
#include "library/CardSearchIndex.h"

#include <string.h>

#include <algorithm>
#include <string_view>

#include "library/FileUtil.h"
#include "library/LXCard.h"
#include "library/LXFilter.h"

namespace {

// Enough for typing and taking back a few characters, and going to and fro between categories.
constexpr size_t kRecentOutcomes = 8;

// The card's non-empty texts in lower case, each ended by a zero byte, which no keyword holds.
void AppendLoweredTexts(std::string& out, const CLXCard& card) {
    // Only ASCII A to Z are lowered; every other byte, UTF-8 sequences included, is copied
    // unchanged.
    for (const std::string* text : KeywordTexts(card)) {
        if (text->empty()) continue;
        const size_t at = out.size();
        out += *text;
        std::transform(out.begin() + long(at), out.end(), out.begin() + long(at),
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        // The zero byte ends the text, so a keyword without one can never be found running from
        // one text into the next.
        out += '\0';
    }
}

bool Contains(std::string_view haystack, std::string_view needle) {
    return ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

bool SameTextConditions(const std::vector<std::string>& authors,
                        const std::vector<std::string>& usernames,
                        const std::vector<std::string>& categories, const CLXFilter& filter) {
    return authors == filter.authors && usernames == filter.usernames &&
           categories == filter.categories;
}

// Every card that passes the new keywords passes the old ones: each new keyword holds an old one.
// Cards without texts pass both.
bool KeywordsNarrow(const std::vector<std::string>& oldKeywords,
                    const std::vector<std::string>& newLowered) {
    // With no new keywords the new filter passes every card, which narrows the old only when the
    // old had none either.
    if (newLowered.empty()) return oldKeywords.empty();
    return std::all_of(newLowered.begin(), newLowered.end(), [&](const std::string& keyword) {
        // Old keywords are kept as typed, so they are lowered here. Example: old {"em"}, new
        // {"emma", "emily"}: both hold "em", so any card with "emma" or "emily" already passed the
        // old filter.
        return oldKeywords.empty() ||
               std::any_of(oldKeywords.begin(), oldKeywords.end(), [&](const std::string& old) {
                   return Contains(keyword, lumo::ToLower(old));
               });
    });
}

}  // namespace

// A value met for the first time gets the next number, values.size(); numbers are never reused,
// and a value whose holders fall to zero keeps its place and is only left out by Held.
std::uint32_t CardSearchIndex::DistinctValues::Take(std::string_view value) {
    auto found = numbers.find(value);
    if (found == numbers.end()) {
        found = numbers.emplace(std::string(value), std::uint32_t(values.size())).first;
        values.emplace_back(value);
        holders.push_back(0);
    }
    ++holders[found->second];
    return found->second;
}

std::vector<std::string> CardSearchIndex::DistinctValues::Held() const {
    std::vector<std::string> held;
    for (size_t i = 0; i < values.size(); ++i)
        if (holders[i] > 0) held.push_back(values[i]);
    return held;
}

std::uint32_t CardSearchIndex::TakeCategorySet(const std::vector<std::string>& ids) {
    // Each identifier with its length before it, so that no two lists spell alike.
    setKey_.clear();
    for (const std::string& id : ids) {
        const auto length = std::uint32_t(id.size());
        // The length goes in as its four bytes in machine order. Example: {"ab","c"} and
        // {"a","bc"} concatenate alike, but spell as 2,ab,1,c and 1,a,2,bc.
        setKey_.append(reinterpret_cast<const char*>(&length), sizeof length);
        setKey_ += id;
    }
    const std::uint32_t set = categorySets_.Take(setKey_);
    // A new set gets the number categoriesOfSet_.size(), since both grow together and BuildValues
    // clears both, so its identifiers are recorded exactly once.
    if (set == categoriesOfSet_.size()) categoriesOfSet_.push_back(ids);
    return set;
}

std::vector<std::string> CardSearchIndex::DistinctAuthors(const std::vector<CLXCard>& cards) {
    if (!valuesBuilt_) BuildValues(cards);
    return authors_.Held();
}

std::vector<std::string> CardSearchIndex::DistinctUsernames(const std::vector<CLXCard>& cards) {
    if (!valuesBuilt_) BuildValues(cards);
    return usernames_.Held();
}

void CardSearchIndex::Changed() {
    // Kept outcomes hold card indexes that any change can make wrong, so they are all dropped.
    recent_.clear();
    ++version_;
}

void CardSearchIndex::Reset() {
    valuesBuilt_ = false;
    textsBuilt_ = false;
    Changed();
}

void CardSearchIndex::AddValuesOf(const CLXCard& card) {
    // The per-card vectors are indexed by card position, so cards must be added in library order.
    authorOf_.push_back(authors_.Take(card.author));
    usernameOf_.push_back(usernames_.Take(card.username));
    categorySetOf_.push_back(TakeCategorySet(card.categories));
}

void CardSearchIndex::AppendTextsOf(const CLXCard& card) {
    AppendLoweredTexts(texts_, card);
    // textsAt_ starts as {0}, so after card i is appended textsAt_[i + 1] is where its texts end.
    textsAt_.push_back(texts_.size());
}

std::string_view CardSearchIndex::TextsOf(size_t index) const {
    // The view includes the zero bytes; it is empty for a card whose texts are all empty.
    return std::string_view(texts_).substr(textsAt_[index], textsAt_[index + 1] - textsAt_[index]);
}

void CardSearchIndex::BuildValues(const std::vector<CLXCard>& cards) {
    authors_ = {};
    usernames_ = {};
    categorySets_ = {};
    categoriesOfSet_.clear();
    authorOf_.clear();
    usernameOf_.clear();
    categorySetOf_.clear();
    authorOf_.reserve(cards.size());
    usernameOf_.reserve(cards.size());
    categorySetOf_.reserve(cards.size());
    for (const CLXCard& card : cards) AddValuesOf(card);
    valuesBuilt_ = true;
}

void CardSearchIndex::BuildTexts(const std::vector<CLXCard>& cards) {
    texts_.clear();
    size_t size = 0;
    for (const CLXCard& card : cards)
        for (const std::string* text : KeywordTexts(card)) size += text->size() + 1;
    texts_.reserve(size + size / 8);  // and room for titles added later
    textsAt_.assign(1, 0);
    textsAt_.reserve(cards.size() + 1);
    for (const CLXCard& card : cards) AppendTextsOf(card);
    textsBuilt_ = true;
}

void CardSearchIndex::Prepare(const std::vector<CLXCard>& cards) {
    if (!valuesBuilt_) BuildValues(cards);
    if (!textsBuilt_) BuildTexts(cards);
}

void CardSearchIndex::CardAppended(const std::vector<CLXCard>& cards) {
    // A part not yet built is left to be built from all cards when next needed; a built one takes
    // only the new last card.
    if (valuesBuilt_) AddValuesOf(cards.back());
    if (textsBuilt_) AppendTextsOf(cards.back());
    Changed();
}

void CardSearchIndex::CardReplaced(const std::vector<CLXCard>& cards, size_t index) {
    const CLXCard& card = cards[index];
    if (valuesBuilt_) {
        authors_.Leave(authorOf_[index]);
        authorOf_[index] = authors_.Take(card.author);
        usernames_.Leave(usernameOf_[index]);
        usernameOf_[index] = usernames_.Take(card.username);
        categorySets_.Leave(categorySetOf_[index]);
        categorySetOf_[index] = TakeCategorySet(card.categories);
    }
    if (textsBuilt_) {
        // The new texts take the old ones' place when they are as long; else the buffer is
        // written afresh when next needed.
        std::string fresh;
        AppendLoweredTexts(fresh, card);
        // Example: a title going from "Emma" to "Anna" is rewritten in place and every later
        // offset stays right; "Emma" to "Emmas" would shift them all.
        if (fresh.size() == TextsOf(index).size()) {
            texts_.replace(textsAt_[index], fresh.size(), fresh);
        } else {
            textsBuilt_ = false;
        }
    }
    Changed();
}

bool CardSearchIndex::KeywordsFound(size_t index, const std::vector<std::string>& keywords) const {
    const std::string_view texts = TextsOf(index);
    // A card without texts passes any keywords, as FullMatch also lets it.
    if (texts.empty()) return true;
    return std::any_of(keywords.begin(), keywords.end(),
                       [&](const std::string& keyword) { return Contains(texts, keyword); });
}

std::vector<int> CardSearchIndex::NarrowedMatch(const std::vector<int>& base,
                                                const std::vector<std::string>& keywords) const {
    std::vector<int> cards;
    for (const int index : base)
        if (KeywordsFound(size_t(index), keywords)) cards.push_back(index);
    return cards;
}

std::vector<int> CardSearchIndex::FullMatch(const std::vector<CLXCard>& cards,
                                            const CLXFilter& filter,
                                            const std::vector<std::string>& keywords) {
    const bool byAuthor = !filter.authors.empty();
    const bool byUsername = !filter.usernames.empty();
    // The categories are looked at only when a card with no categories would fail the filter.
    const bool byCategory = !filter.CategoriesPass({});
    if ((byAuthor || byUsername || byCategory) && !valuesBuilt_) BuildValues(cards);
    std::vector<char> authorPasses, usernamePasses, setPasses;
    // Each distinct value is tested once and a card then looks up its pass by number; values with
    // no holders left are tested too, so the tables line up with the numbers.
    if (byAuthor)
        for (const std::string& author : authors_.values)
            authorPasses.push_back(filter.AuthorPasses(author));
    if (byUsername)
        for (const std::string& username : usernames_.values)
            usernamePasses.push_back(filter.UsernamePasses(username));
    if (byCategory)
        for (const std::vector<std::string>& ids : categoriesOfSet_)
            setPasses.push_back(filter.CategoriesPass(ids));

    // Each keyword is looked for once through the whole buffer; a card found is left behind.
    std::vector<char> found;
    if (!filter.keywords.empty()) {
        if (!textsBuilt_) BuildTexts(cards);
        found.assign(cards.size(), 0);
        // Cards with no texts start as found, matching KeywordsFound.
        for (size_t i = 0; i < cards.size(); ++i) found[i] = textsAt_[i + 1] == textsAt_[i];
        for (const std::string& keyword : keywords) {
            // An empty keyword is in every text, so every card passes and the other keywords need
            // no search.
            if (keyword.empty()) {
                std::fill(found.begin(), found.end(), 1);
                break;
            }
            size_t card = 0;
            for (size_t at = 0; at < texts_.size();) {
                const void* hit = ::memmem(texts_.data() + at, texts_.size() - at, keyword.data(),
                                           keyword.size());
                if (!hit) break;
                const size_t where = size_t(static_cast<const char*>(hit) - texts_.data());
                while (textsAt_[card + 1] <= where) ++card;
                found[card] = 1;
                // The search resumes at the end of that card's texts: one hit per card is enough.
                at = textsAt_[card + 1];
            }
        }
    }

    std::vector<int> passing;
    for (size_t i = 0; i < cards.size(); ++i) {
        if (byAuthor && !authorPasses[authorOf_[i]]) continue;
        if (byUsername && !usernamePasses[usernameOf_[i]]) continue;
        if (byCategory && !setPasses[categorySetOf_[i]]) continue;
        // found is empty when the filter has no keywords, and then it holds no card back.
        if (!found.empty() && !found[i]) continue;
        passing.push_back(int(i));
    }
    return passing;
}

const std::vector<int>& CardSearchIndex::Match(const std::vector<CLXCard>& cards,
                                               const CLXFilter& filter) {
    result_.clear();
    std::vector<std::string> keywords;
    for (const std::string& keyword : filter.keywords) keywords.push_back(lumo::ToLower(keyword));
    const bool anyEmpty = std::any_of(keywords.begin(), keywords.end(),
                                      [](const std::string& keyword) { return keyword.empty(); });
    const bool anyZero = std::any_of(keywords.begin(), keywords.end(), [](const std::string& k) {
        return k.find('\0') != std::string::npos;
    });
    // A zero byte would find texts across the ends of two; such a filter walks the cards.
    if (anyZero) {
        for (size_t i = 0; i < cards.size(); ++i)
            if (filter.Passes(cards[i])) result_.push_back(int(i));
        return result_;
    }
    // An empty keyword is found in every text.
    if (anyEmpty) keywords.assign(1, std::string());

    auto kept = std::find_if(recent_.begin(), recent_.end(), [&](const Outcome& outcome) {
        // Keywords are compared as typed, so differently cased keywords make separate outcomes.
        return outcome.keywords == filter.keywords &&
               SameTextConditions(outcome.authors, outcome.usernames, outcome.categories, filter);
    });
    if (kept != recent_.end()) {
        // The reused outcome moves to the front, so the least recently used one falls off first.
        Outcome outcome = std::move(*kept);
        recent_.erase(kept);
        recent_.push_front(std::move(outcome));
    } else {
        const auto base = std::find_if(recent_.begin(), recent_.end(), [&](const Outcome& outcome) {
            // Only a filter with keywords is narrowed, and only from an outcome with the same
            // author, owner and category conditions whose cards, as KeywordsNarrow shows, include
            // all of the new filter's.
            return !keywords.empty() &&
                   SameTextConditions(outcome.authors, outcome.usernames, outcome.categories,
                                      filter) &&
                   KeywordsNarrow(outcome.keywords, keywords);
        });
        // NarrowedMatch reads each card's texts but does not build them, so they are built here.
        if (base != recent_.end() && !textsBuilt_) BuildTexts(cards);
        std::vector<int> passing = base != recent_.end() ? NarrowedMatch(base->cards, keywords)
                                                         : FullMatch(cards, filter, keywords);
        recent_.push_front({filter.authors, filter.usernames, filter.categories, filter.keywords,
                            std::move(passing)});
        if (recent_.size() > kRecentOutcomes) recent_.pop_back();
    }

    const std::vector<int>& passing = recent_.front().cards;
    // Outcomes leave out the two switches, so turning one on or off reuses them and only filters
    // their indexes here.
    if (!filter.onReaderOnly && !filter.withMarkupsOnly) {
        result_ = passing;
    } else {
        for (const int index : passing)
            if (filter.SwitchesPass(cards[size_t(index)])) result_.push_back(index);
    }
    return result_;
}
