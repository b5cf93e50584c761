/*
 * Keeps the library's category tree and its archive form. Each node is owned through unique_ptr by
 * its parent's children list or by the root list, so node pointers handed out by the helpers stay
 * valid as lists grow and as nodes move. Deletion only marks a node: lookups skip marked nodes
 * together with their subtrees, while storing and loading still carry them. In the archive the
 * first node written carries a class header and each later node only the short class tag, so
 * StoreNode and LoadNode thread one flag through the whole tree walk.
 */
#include "library/LXCategory.h"

#include <uuid/uuid.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "library/Archive.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "library/Translation.h"

namespace {
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kNodeClassTag = 0x8001;  // the node class is the first class written
constexpr std::uint16_t kNodeSchema = 1;
constexpr const char* kNodeClassName = "CLXCategoryListNode";

// Depth-first in list order. A deleted node is skipped before its children are searched, so its
// whole subtree is hidden. Names are compared through DisplayName, so a category known only by
// nameId matches its translated text.
CLXCategoryListNode* FindIn(CLXCategoryList& list, const std::string* name, const std::string* id,
                            CLXCategoryList** owningList) {
    for (auto& node : list) {
        if (node->deleted) continue;
        if ((name && node->category.DisplayName() == *name) || (id && node->category.id == *id)) {
            if (owningList) *owningList = &list;
            return node.get();
        }
        if (CLXCategoryListNode* found = FindIn(node->children, name, id, owningList)) return found;
    }
    return nullptr;
}

// Unlike FindIn, this also searches deleted nodes, matching by pointer identity.
CLXCategoryList* ListHolding(CLXCategoryList& list, const CLXCategoryListNode* node) {
    for (auto& candidate : list) {
        if (candidate.get() == node) return &list;
        if (CLXCategoryList* found = ListHolding(candidate->children, node)) return found;
    }
    return nullptr;
}

// Moving a node under one of its own descendants would make it own itself and cut it off from
// root, so MoveCategory refuses that case.
bool IsBelow(const CLXCategoryListNode& node, const CLXCategoryListNode* target) {
    for (const auto& child : node.children)
        if (child.get() == target || IsBelow(*child, target)) return true;
    return false;
}

// classWritten is shared across the whole walk, so only the first node in preorder carries the
// class header.
void StoreNode(CLXArchiveWriter& archive, const CLXCategoryListNode& node, bool& classWritten) {
    if (classWritten) {
        archive.WriteU16(kNodeClassTag);
    } else {
        archive.WriteU16(kNewClassTag);
        archive.WriteU16(kNodeSchema);
        const std::string_view className = kNodeClassName;
        archive.WriteU16(static_cast<std::uint16_t>(className.size()));
        archive.WriteRaw(className);
        classWritten = true;
    }
    archive.WriteU32(node.version);
    archive.WriteBool(node.deleted);
    node.category.Store(archive);
    archive.WriteCount(node.children.size());
    for (const auto& child : node.children) StoreNode(archive, *child, classWritten);
}

void LoadNode(CLXArchiveReader& archive, CLXCategoryListNode& node, bool& classRead, int depth) {
    // The depth limit is checked before anything is read, which bounds the recursion a damaged or
    // crafted file can cause; top-level nodes start at depth 1.
    if (depth > kMaxCategoryDepth) throw CLXArchiveError(lumo::Tr("categories nested too deeply"));
    const std::uint16_t tag = archive.ReadU16();
    // A second class header, or a short tag before any header, is rejected, since StoreNode writes
    // the header once, before any short tag.
    if (tag == kNewClassTag && !classRead) {
        const std::uint16_t schema = archive.ReadU16();
        const std::uint16_t length = archive.ReadU16();
        const std::string className = archive.ReadRaw(length);
        if (schema != kNodeSchema || className != kNodeClassName)
            throw CLXArchiveError(lumo::Tr("unknown object class in the category list"));
        classRead = true;
    } else if (tag != kNodeClassTag || !classRead) {
        throw CLXArchiveError(lumo::Tr("unexpected object tag in the category list"));
    }
    node.version = archive.ReadU32();
    node.deleted = archive.ReadBool();
    node.category.Load(archive);
    for (std::uint64_t n = archive.ReadCount(); n > 0; --n) {
        auto child = std::make_unique<CLXCategoryListNode>();
        LoadNode(archive, *child, classRead, depth + 1);
        node.children.push_back(std::move(child));
    }
}

}  // namespace

// uuid_t holds 16 bytes, each printed as two upper-case hex digits; hex has room for the two
// digits and the terminating NUL.
std::string NewCategoryId() {
    uuid_t uuid;
    uuid_generate(uuid);
    std::string id = "guid-";
    char hex[3];
    for (unsigned char byte : uuid) {
        std::snprintf(hex, sizeof hex, "%02X", byte);
        id += hex;
    }
    return id;
}

int CLXCategory::InitCategory(const std::optional<std::string>& newName, std::uint32_t newNameId,
                              const std::optional<std::string>& newId, bool isFixed) {
    // An empty given name falls back to kNewCategoryName for its display text, whatever newNameId
    // says. A non-empty name keeps newNameId, which DisplayName then ignores.
    if (newName) {
        name = *newName;
        nameId = name.empty() ? ids::kNewCategoryName : newNameId;
    } else {
        if (newNameId == 0) return CATEGORY_ERR_INTERNAL;
        name.clear();
        nameId = newNameId;
    }
    fixed = isFixed;
    // Without an id, each call generates a fresh "guid-" identifier.
    id = newId ? *newId : NewCategoryId();
    return 0;
}

std::string CLXCategory::DisplayName() const {
    return (nameId != 0 && name.empty()) ? LXString(nameId) : name;
}

// Load reads these five values in the same order; keepOnReader is not part of this record.
void CLXCategory::Store(CLXArchiveWriter& archive) const {
    archive.WriteU32(version);
    archive.WriteString(id);
    archive.WriteString(name);
    archive.WriteBool(fixed);
    archive.WriteU32(nameId);
}

void CLXCategory::Load(CLXArchiveReader& archive) {
    version = archive.ReadU32();
    id = archive.ReadString();
    name = archive.ReadString();
    fixed = archive.ReadBool();
    nameId = archive.ReadU32();
}

int FindCategory(CLXCategoryList& list, const std::string* name, const std::string* id,
                 CLXCategoryListNode*& node, CLXCategoryList** owningList) {
    // Passing both a name and an id, or neither, is refused.
    if ((name == nullptr) == (id == nullptr)) return CATEGORY_ERR_INTERNAL;
    node = FindIn(list, name, id, owningList);
    return node ? 0 : CATEGORY_ERR_NOT_FOUND;
}

int AddCategory(CLXCategoryList& list, const CLXCategory& category, CLXCategoryListNode*& node) {
    // The node lives on the heap, so the returned pointer stays valid when the vector later
    // reallocates.
    auto added = std::make_unique<CLXCategoryListNode>();
    added->category = category;
    node = added.get();
    list.push_back(std::move(added));
    return 0;
}

int FindOrCreateByName(CLXCategoryList& list, const std::string& name, CLXCategoryListNode*& node) {
    int result = FindCategory(list, &name, nullptr, node);
    // Only a clean miss creates a category; other errors pass through. The new category goes at
    // the top of list with a generated id, and a deleted category of the same name does not count
    // as found.
    if (result != CATEGORY_ERR_NOT_FOUND) return result;
    CLXCategory category;
    if (int error = category.InitCategory(name, 0, std::nullopt, false)) return error;
    return AddCategory(list, category, node);
}

int MoveCategory(CLXCategoryList& root, CLXCategoryListNode* node, CLXCategoryListNode* target) {
    if (!node || !target || node == target || node->category.fixed || IsBelow(*node, target))
        return CATEGORY_ERR_CANNOT_MOVE;
    CLXCategoryList* from = ListHolding(root, node);
    // A node that ListHolding cannot find under root is refused before anything changes.
    if (!from) return CATEGORY_ERR_CANNOT_MOVE;
    auto place = std::find_if(from->begin(), from->end(),
                              [node](const auto& candidate) { return candidate.get() == node; });
    // The node is taken out of its list before being appended, so ownership moves once and the
    // node's address stays the same.
    std::unique_ptr<CLXCategoryListNode> moved = std::move(*place);
    from->erase(place);
    (target->category.fixed ? root : target->children).push_back(std::move(moved));
    return 0;
}

int AddUnderSelection(CLXCategoryList& root, CLXCategoryListNode* selected,
                      const CLXCategory& category, CLXCategoryListNode*& node) {
    CLXCategoryList& list = (!selected || selected->category.fixed) ? root : selected->children;
    return AddCategory(list, category, node);
}

void MarkDeleted(const std::vector<CLXCategoryListNode*>& nodes) {
    // Fixed categories and null entries are skipped. Children of a marked node stay in place but
    // become unreachable to FindCategory.
    for (CLXCategoryListNode* node : nodes)
        if (node && !node->category.fixed) node->deleted = true;
}

void StoreCategoryList(CLXArchiveWriter& archive, const CLXCategoryList& list) {
    bool classWritten = false;
    archive.WriteCount(list.size());
    for (const auto& node : list) StoreNode(archive, *node, classWritten);
}

void LoadCategoryList(CLXArchiveReader& archive, CLXCategoryList& list) {
    // classRead starts false for each list, so each stored list must open with its own class
    // header.
    bool classRead = false;
    // The list is cleared first; if reading throws, the top-level nodes loaded before the failure
    // stay in it.
    list.clear();
    for (std::uint64_t n = archive.ReadCount(); n > 0; --n) {
        auto node = std::make_unique<CLXCategoryListNode>();
        LoadNode(archive, *node, classRead, 1);
        list.push_back(std::move(node));
    }
}
