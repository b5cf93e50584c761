/*
 * Reads and writes the kept-categories switch, collects the ids of categories marked to be kept,
 * and plans one send of the titles in them that the reader lacks. PlanKeep matches cards with the
 * reader's title list by owner and url, builds each missing card's send list, and charges its
 * bytes against the free flash. Each card it takes ends up in exactly one of the plan's lists or
 * counts. KeepSummary turns a plan and the number actually sent into text for the user.
 */
#include "transfers/KeepOnReader.h"

#include <algorithm>
#include <unordered_set>

#include "library/FileUtil.h"
#include "library/LXCard.h"
#include "library/LXLibraryDoc.h"
#include "library/SettingsStore.h"
#include "library/Translation.h"
#include "transfers/ReaderShelf.h"
#include "transfers/SendFit.h"
#include "transfers/SendSelection.h"

namespace lumo {
namespace {

constexpr const char* kSection = "Reader Transfers";
constexpr const char* kKeepCategories = "KeepCategories";

// Owner and url are compared ignoring case; the newline between them keeps owner "ab" with url "c"
// apart from owner "a" with url "bc".
std::string IdentityKey(const std::string& owner, const std::string& url) {
    return ToLower(owner) + '\n' + ToLower(url);
}

// Depth first; a deleted node is skipped with its whole subtree, so a kept category under a
// deleted one is not collected.
void CollectKept(const CLXCategoryList& list, std::vector<std::string>& ids) {
    for (const auto& node : list) {
        if (node->deleted) continue;
        if (node->category.keepOnReader) ids.push_back(node->category.id);
        CollectKept(node->children, ids);
    }
}

bool InAny(const CLXCard& card, const std::vector<std::string>& categoryIds) {
    return std::any_of(card.categories.begin(), card.categories.end(), [&](const auto& id) {
        return std::find(categoryIds.begin(), categoryIds.end(), id) != categoryIds.end();
    });
}

}  // namespace

bool KeepingCategoriesOn(const CLXSettingsStore& settings) {
    // Starts at 1 so that the switch reads as on wherever ReadNumber leaves it unchanged.
    std::uint32_t on = 1;
    settings.ReadNumber(kSection, kKeepCategories, on);
    return on != 0;
}

void SetKeepingCategories(CLXSettingsStore& settings, bool on) {
    settings.WriteNumber(on ? 1 : 0, kSection, kKeepCategories);
}

std::vector<std::string> KeptCategoryIds(const CLXCategoryList& categories) {
    std::vector<std::string> ids;
    CollectKept(categories, ids);
    return ids;
}

KeepPlan PlanKeep(const CLXLibraryDoc& library, const std::vector<std::string>& categoryIds,
                  const ReaderShelf& shelf, std::optional<std::uint64_t> flashFree) {
    KeepPlan plan;
    // With no kept categories the plan stays empty; not even alreadyOnReader is counted.
    if (categoryIds.empty()) return plan;
    std::unordered_set<std::string> onReader;
    for (const ReaderTitle& title : shelf.titles)
        onReader.insert(IdentityKey(title.owner, title.url));

    // Without a known free flash every title fits. Cards are taken greedily: with 1000 bytes free
    // and cards of 600, 500 and 300 bytes, the first and third are sent and the second is left for
    // space.
    std::uint64_t room = flashFree.value_or(UINT64_MAX);
    const SendSelectionPrompts quiet{[](const std::string&) {}, [] { return false; }, [] {}};
    for (int i = 0; i < library.GetCardCount(); ++i) {
        const CLXCard& card = library.CardAt(i);
        if (card.altMagic != 0 || !InAny(card, categoryIds)) continue;
        if (onReader.count(IdentityKey(card.username, card.url))) {
            ++plan.alreadyOnReader;
            continue;
        }
        // An empty send list is taken to mean that the title's file is not on this computer.
        std::vector<std::string> files = BuildSendList({card}, shelf.readerId, quiet);
        if (files.empty()) {
            plan.notOnPC.push_back(i);
            continue;
        }
        std::uint64_t bytes = 0;
        // A file whose size BytesOnReader cannot give counts as 0 bytes.
        for (const std::string& file : files) bytes += BytesOnReader(file).value_or(0);
        if (bytes > room) {
            plan.leftForSpace.push_back(i);
            continue;
        }
        room -= bytes;
        plan.bytes += bytes;
        plan.toSend.push_back(i);
        plan.files.insert(plan.files.end(), files.begin(), files.end());
    }
    return plan;
}

// The first sentence depends on sent, not on toSend; titles left for space and titles not on this
// computer are each added as a further sentence.
std::string KeepSummary(const KeepPlan& plan, int sent) {
    std::string text;
    if (sent > 0) {
        const auto count = static_cast<unsigned long>(sent);
        text = Fill(TrN("Sent %1 title of the kept categories to the reader.",
                        "Sent %1 titles of the kept categories to the reader.", count),
                    {std::to_string(count)});
    } else if (plan.leftForSpace.empty() && plan.notOnPC.empty()) {
        text = Tr("The reader has every title of the kept categories.");
    } else {
        text = Tr("No title of the kept categories was sent to the reader.");
    }
    if (!plan.leftForSpace.empty())
        text +=
            " " + Fill(TrN("%1 title did not fit in its free flash.",
                           "%1 titles did not fit in its free flash.", plan.leftForSpace.size()),
                       {std::to_string(plan.leftForSpace.size())});
    if (!plan.notOnPC.empty())
        text += " " + Fill(TrN("%1 title is not on this computer.",
                               "%1 titles are not on this computer.", plan.notOnPC.size()),
                           {std::to_string(plan.notOnPC.size())});
    return text;
}

}  // namespace lumo
