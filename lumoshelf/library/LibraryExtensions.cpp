/*
 * Writes and reads the KeepOnReader block, which lists the identifiers of the categories, at any
 * depth of the tree, whose keepOnReader flag is set. Storing gathers them depth-first and writes
 * nothing when none is set. Loading walks the named blocks after the tree until the archive ends,
 * and applies a KeepOnReader payload by setting each category's flag to whether its id was listed.
 */
#include "library/LibraryExtensions.h"

#include <string_view>
#include <unordered_set>

#include "library/Archive.h"

namespace {

constexpr std::string_view kKeepOnReaderBlock = "KeepOnReader";

void CollectKept(const CLXCategoryList& list, std::vector<std::string>& ids) {
    for (const auto& node : list) {
        if (node->category.keepOnReader) ids.push_back(node->category.id);
        CollectKept(node->children, ids);
    }
}

void ApplyKept(CLXCategoryList& list, const std::unordered_set<std::string>& ids) {
    for (const auto& node : list) {
        // Every category is assigned, so one missing from the list is cleared rather than left as
        // it was.
        node->category.keepOnReader = ids.count(node->category.id) != 0;
        ApplyKept(node->children, ids);
    }
}

std::unordered_set<std::string> ReadKept(std::string_view payload) {
    CLXArchiveReader block(payload);
    std::unordered_set<std::string> ids;
    for (std::uint64_t n = block.ReadCount(); n > 0; --n) ids.insert(block.ReadString());
    return ids;
}

}  // namespace

void StoreLibraryExtensions(CLXArchiveWriter& archive, const CLXCategoryList& categories) {
    std::vector<std::string> kept;
    CollectKept(categories, kept);
    if (kept.empty()) return;
    CLXArchiveWriter block;
    block.WriteCount(kept.size());
    for (const std::string& id : kept) block.WriteString(id);
    archive.WriteString(kKeepOnReaderBlock);
    // The length lets a reader that does not know the block's name skip the whole payload.
    archive.WriteU32(static_cast<std::uint32_t>(block.Bytes().size()));
    archive.WriteRaw(block.Bytes());
}

void LoadLibraryExtensions(CLXArchiveReader& archive, CLXCategoryList& categories) {
    try {
        while (!archive.AtEnd()) {
            const std::string name = archive.ReadString();
            const std::uint32_t length = archive.ReadU32();
            const std::string payload = archive.ReadRaw(length);
            if (name == kKeepOnReaderBlock) ApplyKept(categories, ReadKept(payload));
        }
    } catch (const CLXArchiveError&) {
        // The tree and the cards are whole; a damaged block only loses what it held.
    }
}
