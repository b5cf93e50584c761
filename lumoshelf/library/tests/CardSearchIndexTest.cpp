/*
 * Checks CardSearchIndex against a plain walk that asks CLXFilter::Passes of each card in turn:
 * for every filter in a fixed table, Match must give the same card indices in the same order. The
 * same index object lives through a run of card edits, each reported by CardReplaced, CardAppended
 * or Reset, so stale kept outcomes would show as a mismatch. Further tests check that Prepare
 * changes no outcome, that DistinctAuthors and DistinctUsernames follow the cards as they change,
 * and that Version rises by one per reported change.
 */
#include "library/CardSearchIndex.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "library/LXCard.h"
#include "library/LXCategory.h"
#include "library/LXFilter.h"

namespace {

// Cards whose texts differ in letter case, accents as UTF-8 and as Windows-1252 bytes, empty
// fields, and category identifiers that hold one another.
std::vector<CLXCard> VariedCards() {
    // The field arrays have different lengths (8 titles, 6 authors, 5 owners, 3 publishers, 6
    // category sets), so the cards pair texts differently; card 0, for example, gets "The Smith
    // Tale", "John Smith", "[none]", no publisher, "Daily Smith", no categories, onReader and one
    // markup.
    const char* titles[] = {
        "The Smith Tale",         "",       "Caf\xC3\xA9 Society", "caf\xE9 noir",
        "\xC3\x89t\xC3\xA9 Days", "SMITHY", "a\xE9\xC9z",          "Zero\x01Byte"};
    const char* authors[] = {"John Smith", "JOHN SMITH", "", "Jos\xE9", "Jos\xC3\xA9", "Ann"};
    // The owner literal is split in two so that the hex escape ends after two digits; written as
    // one literal, the following 'b' would be read as part of the escape.
    const char* owners[] = {"[none]", "alice", "ALICE", "",
                            "b\xF6"
                            "b"};
    const char* publishers[] = {"", "Smith & Co", "Harbour"};
    // The identifiers "guid-1", "guid-12" and "GUID-123" begin with one another and differ only in
    // case, so a category match by prefix or without case would pass cards that an exact match
    // rejects.
    const std::vector<std::vector<std::string>> categorySets = {
        {},
        {"guid-12", kNewCategoryId},
        {"GUID-123"},
        {kUnfiledCategoryId},
        {"guid-1", "guid-2", "guid-3", "guid-4", "guid-5", "guid-6", "guid-7", "guid-8", "guid-9",
         "guid-10", "guid-11", "guid-12"},
        {"Guid-\xE9"},
    };
    std::vector<CLXCard> cards;
    for (size_t i = 0; i < 60; ++i) {
        CLXCard card;
        card.title = titles[i % std::size(titles)];
        card.author = authors[i % std::size(authors)];
        card.username = owners[i % std::size(owners)];
        card.pubName = publishers[i % std::size(publishers)];
        card.periodicalName = i % 7 == 0 ? "Daily Smith" : "";
        card.categories = categorySets[i % categorySets.size()];
        card.onReader = i % 4 == 0;
        if (i % 5 == 0) card.markups.emplace_back();
        cards.push_back(card);
    }
    // A card with no text at all passes every keyword.
    cards[7].title.clear();
    // Card 7 keeps its categories ("guid-12" and the new-category id) and its flags, so category
    // and flag filters still tell it apart from the other cards.
    cards[7].author.clear();
    cards[7].username.clear();
    cards[7].pubName.clear();
    cards[7].periodicalName.clear();
    return cards;
}

// Builds a filter from keywords and optional author, owner and category lists; every other
// CLXFilter field keeps its default.
CLXFilter Filter(std::vector<std::string> keywords, std::vector<std::string> authors = {},
                 std::vector<std::string> usernames = {},
                 std::vector<std::string> categories = {}) {
    CLXFilter filter;
    filter.keywords = std::move(keywords);
    filter.authors = std::move(authors);
    filter.usernames = std::move(usernames);
    filter.categories = std::move(categories);
    return filter;
}

// A search as the user goes: keywords that grow, are taken back and change; and the other
// conditions, alone and with keywords.
std::vector<CLXFilter> FilterTable() {
    // The keyword given as std::string("o\0B", 3) keeps its embedded NUL byte because the length
    // is passed, while the literals before it end at their first NUL.
    std::vector<CLXFilter> filters = {
        Filter({}),
        Filter({"s"}),
        Filter({"sm"}),
        Filter({"smi"}),
        Filter({"SMITH"}),
        Filter({"smith", "t"}),
        Filter({"smith", "ta"}),
        Filter({"smith", "tale"}),
        Filter({"smith"}),
        Filter({"smi"}),
        Filter({"smithtale"}),  // not across two texts
        Filter({"tale smith"}),
        Filter({"h t"}),
        Filter({"caf"}),
        Filter({"caf\xE9"}),
        Filter({"CAF\xC3\xA9"}),
        Filter({"\xC3\x89"}),
        Filter({"\xC3\xA9"}),
        Filter({"\xC9z"}),
        Filter({"\x01"}),
        Filter({std::string("o\0B", 3)}),
        Filter({""}),
        Filter({"", "zzz"}),
        Filter({"zzz"}),
        Filter({"none"}),
        Filter({"alice"}),
        Filter({"&"}),
        Filter({}, {"john smith"}),
        Filter({"tale"}, {"JOHN SMITH"}),
        Filter({"tal"}, {"JOHN SMITH"}),
        Filter({}, {"smith"}),
        Filter({}, {"jos\xE9", "ANN"}),
        Filter({}, {""}),
        Filter({}, {}, {"alice"}),
        Filter({"s"}, {}, {"Alice", "[NONE]"}),
        Filter({"sm"}, {}, {"Alice", "[NONE]"}),
        Filter({}, {},
               {"b\xF6"
                "b"}),
        Filter({}, {}, {}, {kAllCategoryId}),
        Filter({}, {}, {}, {"x", "allcatid"}),
        Filter({}, {}, {}, {"guid-12"}),
        Filter({}, {}, {}, {"guid-123"}),
        Filter({}, {}, {}, {"GUID-1"}),
        Filter({}, {}, {}, {"newcatid"}),
        Filter({}, {}, {}, {"guid-\xE9", "unfiledcatid"}),
        Filter({"smith"}, {}, {}, {"guid-12"}),
        Filter({"smith"}, {}, {}, {"guid-123"}),
        Filter({}, {}, {}, {""}),
    };
    // Adds the reader and markup conditions in the three combinations that set at least one flag,
    // each with no keyword, "s" and "smith", which makes 9 more filters; an empty keyword becomes
    // an empty list here, unlike the table's {""} entry.
    for (const bool onReader : {false, true}) {
        for (const bool markups : {false, true}) {
            if (!onReader && !markups) continue;
            for (const char* keyword : {"", "s", "smith"}) {
                CLXFilter filter = Filter(*keyword ? std::vector<std::string>{keyword}
                                                   : std::vector<std::string>{});
                filter.onReaderOnly = onReader;
                filter.withMarkupsOnly = markups;
                filters.push_back(filter);
            }
        }
    }
    return filters;
}

// The reference answer is the ascending indices of the cards that Passes accepts, so Match must
// match both the set of cards and their order.
std::vector<int> PlainWalk(const std::vector<CLXCard>& cards, const CLXFilter& filter) {
    std::vector<int> passing;
    for (size_t i = 0; i < cards.size(); ++i)
        if (filter.Passes(cards[i])) passing.push_back(int(i));
    return passing;
}

// Every filter of the table, twice (the second time from the kept outcomes), as the plain walk.
void ExpectSameAsPlainWalk(CardSearchIndex& index, const std::vector<CLXCard>& cards,
                           const std::string& after) {
    const std::vector<CLXFilter> filters = FilterTable();
    for (int round = 0; round < 2; ++round) {
        for (size_t f = 0; f < filters.size(); ++f) {
            // The expectation is recomputed from the current cards, so after an edit it reflects
            // that edit.
            const std::vector<int> expected = PlainWalk(cards, filters[f]);
            EXPECT_EQ(index.Match(cards, filters[f]), expected)
                << "filter " << f << ", round " << round << ", after " << after;
        }
    }
}

TEST(CardSearchIndex, PassesWhatThePlainWalkPassesThroughEdits) {
    std::vector<CLXCard> cards = VariedCards();
    CardSearchIndex index;
    ExpectSameAsPlainWalk(index, cards, "nothing");
    // The keyword passes some cards and not others, or the table would show little.
    EXPECT_GT(PlainWalk(cards, Filter({"smith"})).size(), 1u);
    EXPECT_LT(PlainWalk(cards, Filter({"smith"})).size(), cards.size() - 1);

    // Each apply is a plain function pointer, which the capture-less lambdas below convert to; the
    // edits run in order and add up on the same cards and the same index.
    struct Edit {
        const char* name;
        void (*apply)(std::vector<CLXCard>&, CardSearchIndex&);
    } edits[] = {
        {"a title as long as before",
         [](std::vector<CLXCard>& c, CardSearchIndex& i) {
             // "The Jones Tale" has the same length as "The Smith Tale", so an index that judged a
             // change by text length would miss it.
             c[0].title = "The Jones Tale";
             i.CardReplaced(c, 0);
         }},
        {"a longer title",
         [](std::vector<CLXCard>& c, CardSearchIndex& i) {
             c[2].title = "smith's caf\xE9 and more";
             i.CardReplaced(c, 2);
         }},
        {"an author and an owner",
         [](std::vector<CLXCard>& c, CardSearchIndex& i) {
             c[3].author = "New Smith";
             c[3].username = "carol";
             i.CardReplaced(c, 3);
         }},
        {"a card's categories",
         [](std::vector<CLXCard>& c, CardSearchIndex& i) {
             c[4].categories = {"guid-123", "guid-new"};
             i.CardReplaced(c, 4);
         }},
        {"every text of a card emptied",
         [](std::vector<CLXCard>& c, CardSearchIndex& i) {
             c[5] = CLXCard();
             i.CardReplaced(c, 5);
         }},
        {"a card appended",
         [](std::vector<CLXCard>& c, CardSearchIndex& i) {
             CLXCard card;
             card.title = "Appended SMITH";
             card.author = "ann";
             card.categories = {"GUID-12"};
             c.push_back(card);
             i.CardAppended(c);
         }},
        {"cards removed",
         [](std::vector<CLXCard>& c, CardSearchIndex& i) {
             // Erasing cards 1 to 3 shifts every later index down by three, so no single
             // CardReplaced can describe the change and the index is reset.
             c.erase(c.begin() + 1, c.begin() + 4);
             i.Reset();
         }},
        {"a card inserted",
         [](std::vector<CLXCard>& c, CardSearchIndex& i) {
             CLXCard card;
             card.title = "Inserted tale";
             c.insert(c.begin(), card);
             i.Reset();
         }},
    };
    for (const Edit& edit : edits) {
        edit.apply(cards, index);
        ExpectSameAsPlainWalk(index, cards, edit.name);
    }
}

// Prepared before the first filter, or told of changes before any filter needed it: the same.
TEST(CardSearchIndex, PreparedOrNotTheOutcomeIsTheSame) {
    std::vector<CLXCard> cards = VariedCards();
    CardSearchIndex prepared, told;
    // Only one index is prepared; the other first sees the cards through CardReplaced and
    // CardAppended, before any Match.
    prepared.Prepare(cards);
    cards[9].title = "changed before any filter";
    prepared.CardReplaced(cards, 9);
    told.CardReplaced(cards, 9);
    // The appended card is a copy of card 0, so two cards now hold the same texts.
    cards.push_back(cards[0]);
    prepared.CardAppended(cards);
    told.CardAppended(cards);
    ExpectSameAsPlainWalk(prepared, cards, "changes before any filter, prepared");
    ExpectSameAsPlainWalk(told, cards, "changes before any filter");
}

// The names the search offers: those the cards hold now, each once.
TEST(CardSearchIndex, DistinctNamesAreThoseOfTheCards) {
    std::vector<CLXCard> cards = VariedCards();
    CardSearchIndex index;
    const auto expectNames = [&](const std::string& after) {
        std::set<std::string> authors, usernames;
        for (const CLXCard& card : cards) {
            // The sets keep "John Smith" and "JOHN SMITH" apart and hold the empty name once, so
            // the index must neither fold case nor drop empty names.
            authors.insert(card.author);
            usernames.insert(card.username);
        }
        const std::vector<std::string> distinctAuthors = index.DistinctAuthors(cards);
        const std::vector<std::string> distinctUsernames = index.DistinctUsernames(cards);
        EXPECT_EQ(std::set<std::string>(distinctAuthors.begin(), distinctAuthors.end()), authors)
            << after;
        // The size check applies to authors only: with it, DistinctAuthors may hold no name twice,
        // while usernames are compared as a set alone.
        EXPECT_EQ(distinctAuthors.size(), authors.size()) << after;
        EXPECT_EQ(std::set<std::string>(distinctUsernames.begin(), distinctUsernames.end()),
                  usernames)
            << after;
    };
    expectNames("nothing");
    for (CLXCard& card : cards) {
        if (card.author == "Ann") card.author = "Anne";
        // Every card is reported, changed or not, and its index comes from its address minus the
        // start of the vector.
        index.CardReplaced(cards, size_t(&card - cards.data()));
    }
    expectNames("every Ann renamed");
    cards.push_back(cards[0]);
    cards.back().username = "new owner";
    index.CardAppended(cards);
    expectNames("a card appended");
    cards.erase(cards.begin() + 4);
    index.Reset();
    expectNames("a card removed");
}

TEST(CardSearchIndex, EveryChangeCounts) {
    std::vector<CLXCard> cards = VariedCards();
    CardSearchIndex index;
    const std::uint64_t before = index.Version();
    index.CardReplaced(cards, 0);
    index.CardAppended(cards);
    index.Reset();
    // One CardReplaced, one CardAppended and one Reset make three changes, so the version rises by
    // exactly 3.
    EXPECT_EQ(index.Version(), before + 3);
}

}  // namespace
