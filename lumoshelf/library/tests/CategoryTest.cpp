/*
 * Tests the category tree: built-in categories and the identifiers new categories get, lookup by
 * display name or identifier, deletion marks, moves and the moves refused, and the stored form of
 * the tree with its limits. The fixture builds the three built-in categories at the top level,
 * then "Fiction" beside them with "Crime" beneath it, so the top level holds four nodes in that
 * order.
 */
#include "library/LXCategory.h"

#include <gtest/gtest.h>

#include <regex>

#include "library/Archive.h"

namespace {

class Categories : public ::testing::Test {
protected:
    void SetUp() override {
        struct BuiltIn {
            std::uint32_t nameId;
            const char* id;
        } builtIns[] = {{358, kAllCategoryId}, {359, kUnfiledCategoryId}, {360, kNewCategoryId}};
        for (const BuiltIn& b : builtIns) {
            CLXCategory category;
            // The built-ins are fixed, take their display name from a numeric name id and carry a
            // given identifier.
            ASSERT_EQ(category.InitCategory(std::nullopt, b.nameId, std::string(b.id), true), 0);
            CLXCategoryListNode* node = nullptr;
            AddCategory(root, category, node);
        }
        ASSERT_EQ(FindOrCreateByName(root, "Fiction", fiction), 0);
        CLXCategory child;
        child.InitCategory(std::string("Crime"), 0, std::nullopt, false);
        AddUnderSelection(root, fiction, child, crime);
    }
    // Gives the node found by display name, or nullptr when FindCategory reports any nonzero
    // result.
    CLXCategoryListNode* ByName(const std::string& name) {
        CLXCategoryListNode* node = nullptr;
        return FindCategory(root, &name, nullptr, node) == 0 ? node : nullptr;
    }
    CLXCategoryList root;
    CLXCategoryListNode* fiction = nullptr;
    CLXCategoryListNode* crime = nullptr;
};

TEST_F(Categories, IdentifiersAndNames) {
    // A category created without an identifier gets "guid-" followed by 32 upper-case hex digits,
    // and each one is distinct.
    EXPECT_TRUE(std::regex_match(fiction->category.id, std::regex("guid-[0-9A-F]{32}")));
    EXPECT_NE(fiction->category.id, crime->category.id);
    CLXCategory unnamed;
    EXPECT_EQ(unnamed.InitCategory(std::string(), 0, std::nullopt, false), 0);
    EXPECT_EQ(unnamed.DisplayName(), "New Category");
    // Without a name or a name id, InitCategory fails, whereas an empty name gives "New Category".
    EXPECT_EQ(unnamed.InitCategory(std::nullopt, 0, std::nullopt, false), CATEGORY_ERR_INTERNAL);
    EXPECT_EQ(ByName("<All>"), root[0].get());
    EXPECT_EQ(ByName("Crime"), crime);
    // The name lookup is case-sensitive.
    EXPECT_EQ(ByName("crime"), nullptr);
    CLXCategoryListNode* node = nullptr;
    const std::string id = crime->category.id;
    CLXCategoryList* owner = nullptr;
    // Looked up by identifier, the category's owning list comes back too; here it is Fiction's
    // children.
    EXPECT_EQ(FindCategory(root, nullptr, &id, node, &owner), 0);
    EXPECT_EQ(owner, &fiction->children);
    // Giving both a name and an identifier is refused.
    EXPECT_EQ(FindCategory(root, &id, &id, node), CATEGORY_ERR_INTERNAL);
}

// A second "Crime" is added at the top level after Fiction, so the depth-first search reaches
// Fiction's child first until Fiction's sub-tree is marked deleted.
TEST_F(Categories, SameNameFindsTheFirstDepthFirst) {
    CLXCategory second;
    second.InitCategory(std::string("Crime"), 0, std::nullopt, false);
    CLXCategoryListNode* topCrime = nullptr;
    AddCategory(root, second, topCrime);
    EXPECT_EQ(ByName("Crime"), crime);
    MarkDeleted({fiction});
    EXPECT_EQ(ByName("Crime"), topCrime);  // the deleted sub-tree is skipped
    EXPECT_EQ(ByName("Fiction"), nullptr);
    MarkDeleted({root[0].get()});
    EXPECT_FALSE(root[0]->deleted);  // built-in categories stay
}

TEST_F(Categories, MovesAndRefusals) {
    CLXCategoryListNode* unfiled = root[1].get();
    // Moving a category into its own child or onto itself is refused, and so is moving a fixed
    // category.
    EXPECT_EQ(MoveCategory(root, fiction, crime), CATEGORY_ERR_CANNOT_MOVE);
    EXPECT_EQ(MoveCategory(root, fiction, fiction), CATEGORY_ERR_CANNOT_MOVE);
    EXPECT_EQ(MoveCategory(root, unfiled, fiction), CATEGORY_ERR_CANNOT_MOVE);
    EXPECT_EQ(fiction->children.size(), 1u);
    // Once Crime sits on the top level and no longer below Fiction, Fiction may move into it and
    // becomes its first child.
    ASSERT_EQ(MoveCategory(root, crime, unfiled), 0);  // onto a fixed one: the top level
    EXPECT_TRUE(fiction->children.empty());
    EXPECT_EQ(root.back().get(), crime);
    ASSERT_EQ(MoveCategory(root, fiction, crime), 0);
    EXPECT_EQ(crime->children.front().get(), fiction);
}

TEST_F(Categories, TreeRecordRoundTripAndDamage) {
    MarkDeleted({crime});
    CLXArchiveWriter writer;
    StoreCategoryList(writer, root);
    const std::string bytes = writer.TakeBytes();
    CLXArchiveReader reader(bytes);
    CLXCategoryList loaded;
    // After loading, the reader must be at the end, so the store writes nothing the load leaves
    // unread.
    LoadCategoryList(reader, loaded);
    EXPECT_TRUE(reader.AtEnd());
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_EQ(loaded[0]->category.DisplayName(), "<All>");
    EXPECT_TRUE(loaded[0]->category.fixed);
    ASSERT_EQ(loaded[3]->children.size(), 1u);
    EXPECT_TRUE(loaded[3]->children[0]->deleted);
    EXPECT_EQ(loaded[3]->children[0]->category.id, crime->category.id);

    // The first node carries the class, every later one the class index.
    EXPECT_EQ(bytes.substr(2, 6), std::string("\xFF\xFF\x01\x00\x13\x00", 6));
    EXPECT_EQ(bytes.substr(8, 19), "CLXCategoryListNode");

    // A back-reference to an earlier object (tag 0x0002) or an unknown class fails the read.
    std::string backReference = bytes;
    // The first place where the bytes 0x01 0x80 occur is replaced by the back-reference tag.
    size_t second = backReference.find(std::string("\x01\x80", 2));
    ASSERT_NE(second, std::string::npos);
    backReference[second] = 0x02;
    backReference[second + 1] = 0x00;
    CLXArchiveReader bad(backReference);
    EXPECT_THROW(LoadCategoryList(bad, loaded), CLXArchiveError);
    std::string otherClass = bytes;
    // Offset 8 is the first letter of the class name checked above, so the class is no longer
    // known.
    otherClass[8] = 'X';
    CLXArchiveReader other(otherClass);
    EXPECT_THROW(LoadCategoryList(other, loaded), CLXArchiveError);
}

TEST(CategoryDepth, DeepNestingIsRefused) {
    CLXCategoryList root;
    CLXCategoryList* level = &root;
    // The chain goes five levels past kMaxCategoryDepth; it is built and stored without error, but
    // the load throws.
    for (int depth = 0; depth < kMaxCategoryDepth + 5; ++depth) {
        CLXCategory category;
        category.InitCategory(std::string("c"), 0, std::string("id"), false);
        CLXCategoryListNode* node = nullptr;
        AddCategory(*level, category, node);
        level = &node->children;
    }
    CLXArchiveWriter writer;
    StoreCategoryList(writer, root);
    CLXArchiveReader reader(writer.Bytes());
    CLXCategoryList loaded;
    EXPECT_THROW(LoadCategoryList(reader, loaded), CLXArchiveError);
}

}  // namespace
