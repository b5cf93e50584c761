#include "ui/CollationRanks.h"

#include <QCollator>
#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "library/LXLibraryDoc.h"
#include "widgets/TextConversion.h"

namespace {

bool isAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Case is folded before collating: not every collation back end ignores it when asked. Folding
// ASCII is lower-casing it, without the way through a decoder.
QString foldedText(const std::string& text) {
    if (!isAscii(text)) return toQString(text).toCaseFolded();
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return QString::fromLatin1(lower.data(), qsizetype(lower.size()));
}

}  // namespace

bool CollationRanks::current(const CLXLibraryDoc& document) const {
    return valid_ && version_ == document.CardsVersion();
}

const std::vector<std::uint32_t>& CollationRanks::of(const CLXLibraryDoc& document) {
    if (!current(document)) rank(document);
    return ranks_;
}

const std::vector<int>& CollationRanks::order(const CLXLibraryDoc& document) {
    if (!current(document)) rank(document);
    return order_;
}

void CollationRanks::rank(const CLXLibraryDoc& document) {
    // Texts repeat (authors, owners): each distinct one is collated once.
    const int count = document.GetCardCount();
    std::unordered_map<std::string, std::uint32_t> distinctOf;
    std::vector<const std::string*> distinct;
    std::vector<std::uint32_t> ofCard(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string& text = text_(document.CardAt(i));
        const auto [found, added] = distinctOf.try_emplace(text, std::uint32_t(distinct.size()));
        if (added) distinct.push_back(&found->first);
        ofCard[size_t(i)] = found->second;
    }

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(distinct.size());
    for (const std::string* text : distinct) keys.push_back(collator.sortKey(foldedText(*text)));
    std::vector<std::uint32_t> order(distinct.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return keys[a].compare(keys[b]) < 0; });

    std::vector<std::uint32_t> rankOfDistinct(distinct.size());
    std::uint32_t rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && keys[order[i - 1]].compare(keys[order[i]]) != 0) ++rank;
        rankOfDistinct[order[i]] = rank;
    }
    ranks_.resize(size_t(count));
    for (size_t i = 0; i < ofCard.size(); ++i) ranks_[i] = rankOfDistinct[ofCard[i]];
    // The cards counted out by their numbers, each number's cards in library order.
    std::vector<size_t> start(size_t(rank) + 2, 0);
    for (const std::uint32_t cardRank : ranks_) ++start[cardRank + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    order_.resize(size_t(count));
    for (int i = 0; i < count; ++i) order_[start[ranks_[size_t(i)]]++] = i;
    version_ = document.CardsVersion();
    valid_ = true;
}
