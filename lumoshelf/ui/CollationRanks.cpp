#include "ui/CollationRanks.h"

#include <QCollator>
#include <algorithm>
#include <exception>
#include <numeric>
#include <optional>
#include <string_view>
#include <thread>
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

// A run of distinct texts with their collation keys, and their places in the run sorted by key.
struct CollatedRun {
    std::vector<QCollatorSortKey> keys;
    std::vector<std::uint32_t> sorted;
};

CollatedRun collate(const std::vector<const std::string*>& texts, size_t begin, size_t end) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    CollatedRun run;
    run.keys.reserve(end - begin);
    for (size_t i = begin; i < end; ++i)
        run.keys.push_back(collator.sortKey(foldedText(*texts[i])));
    run.sorted.resize(end - begin);
    std::iota(run.sorted.begin(), run.sorted.end(), 0);
    std::sort(run.sorted.begin(), run.sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
        return run.keys[a].compare(run.keys[b]) < 0;
    });
    return run;
}

// Below this many texts a second thread costs more than it saves.
constexpr size_t kTextsForTwoThreads = 8192;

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

std::vector<std::uint32_t> collationRanks(const std::vector<const std::string*>& texts) {
    // Texts repeat (authors, owners): each distinct one is collated once.
    std::unordered_map<std::string_view, std::uint32_t> distinctOf;
    distinctOf.reserve(texts.size());
    std::vector<const std::string*> distinct;
    std::vector<std::uint32_t> ofText(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const auto [found, added] =
            distinctOf.try_emplace(*texts[i], std::uint32_t(distinct.size()));
        if (added) distinct.push_back(texts[i]);
        ofText[i] = found->second;
    }

    // Many texts are collated in two halves, one on each processor, and the halves merged.
    const size_t half = distinct.size() >= kTextsForTwoThreads ? distinct.size() / 2 : 0;
    std::optional<CollatedRun> second;
    CollatedRun first;
    {
        std::jthread helper;
        if (half > 0) {
            helper = std::jthread([&] {
                // Without memory to spare, the half is collated here once the thread is back.
                try {
                    second = collate(distinct, half, distinct.size());
                } catch (const std::exception&) {
                }
            });
        }
        first = collate(distinct, 0, half > 0 ? half : distinct.size());
    }
    if (half > 0 && !second) second = collate(distinct, half, distinct.size());
    const auto keyOf = [&](std::uint32_t text) -> const QCollatorSortKey& {
        return text < first.keys.size() ? first.keys[text] : second->keys[text - first.keys.size()];
    };
    std::vector<std::uint32_t> order;
    order.reserve(distinct.size());
    size_t a = 0, b = 0;
    const size_t secondSize = second ? second->sorted.size() : 0;
    while (a < first.sorted.size() || b < secondSize) {
        const bool takeFirst =
            b == secondSize ||
            (a < first.sorted.size() &&
             first.keys[first.sorted[a]].compare(second->keys[second->sorted[b]]) <= 0);
        order.push_back(takeFirst ? first.sorted[a++] : std::uint32_t(half) + second->sorted[b++]);
    }

    std::vector<std::uint32_t> rankOfDistinct(distinct.size());
    std::uint32_t rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && keyOf(order[i - 1]).compare(keyOf(order[i])) != 0) ++rank;
        rankOfDistinct[order[i]] = rank;
    }
    std::vector<std::uint32_t> ranks(texts.size());
    for (size_t i = 0; i < ofText.size(); ++i) ranks[i] = rankOfDistinct[ofText[i]];
    return ranks;
}

void CollationRanks::rank(const CLXLibraryDoc& document) {
    const int count = document.GetCardCount();
    std::vector<const std::string*> texts(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) texts[size_t(i)] = &text_(document.CardAt(i));
    ranks_ = collationRanks(texts);
    const std::uint32_t highest =
        ranks_.empty() ? 0 : *std::max_element(ranks_.begin(), ranks_.end());
    // The cards counted out by their numbers, each number's cards in library order.
    std::vector<size_t> start(size_t(highest) + 2, 0);
    for (const std::uint32_t cardRank : ranks_) ++start[cardRank + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    order_.resize(size_t(count));
    for (int i = 0; i < count; ++i) order_[start[ranks_[size_t(i)]]++] = i;
    version_ = document.CardsVersion();
    valid_ = true;
}
