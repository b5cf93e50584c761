#include "library/LibraryExtensions.h"

#include <gtest/gtest.h>

#include "library/Archive.h"
#include "library/LibraryFile.h"

namespace {

CLXCategoryListNode* Add(CLXCategoryList& list, const std::string& name) {
    CLXCategory category;
    category.InitCategory(name, 0, std::nullopt, false);
    CLXCategoryListNode* node = nullptr;
    AddCategory(list, category, node);
    return node;
}

// A library with a category tree: Fiction > Crime, and Poetry deleted.
struct Shelf {
    Shelf() {
        CLXCard card;
        card.title = "A title";
        card.url = "ebook:a";
        contents.cards.push_back(card);
        fiction = Add(contents.categories, "Fiction");
        crime = Add(fiction->children, "Crime");
        poetry = Add(contents.categories, "Poetry");
        poetry->deleted = true;
    }
    LibraryContents contents;
    CLXCategoryListNode* fiction;
    CLXCategoryListNode* crime;
    CLXCategoryListNode* poetry;
};

// The library file as the program writes it: the archive under its seal.
std::string Saved(LibraryContents& contents) { return SealLibrary(StoreLibrary(contents), {}); }

std::vector<bool> KeptFlags(const CLXCategoryList& list) {
    std::vector<bool> flags;
    for (const auto& node : list) {
        flags.push_back(node->category.keepOnReader);
        for (bool flag : KeptFlags(node->children)) flags.push_back(flag);
    }
    return flags;
}

TEST(LibraryExtensions, KeptCategoriesComeBackFromTheFile) {
    Shelf shelf;
    shelf.crime->category.keepOnReader = true;
    shelf.poetry->category.keepOnReader = true;
    LibraryContents loaded;
    std::string error;
    ASSERT_TRUE(LoadLibrary(Saved(shelf.contents), loaded, error)) << error;
    EXPECT_TRUE(loaded.sealed);
    EXPECT_EQ(KeptFlags(loaded.categories), (std::vector<bool>{false, true, true}));
    ASSERT_EQ(loaded.cards.size(), 1u);
    EXPECT_EQ(loaded.cards[0].title, "A title");
}

TEST(LibraryExtensions, OlderReadersFindTheLibraryTheyKnowAndOldFilesKeepNothing) {
    Shelf shelf;
    const std::string plain = StoreLibrary(shelf.contents);
    shelf.fiction->category.keepOnReader = true;
    const std::string extended = StoreLibrary(shelf.contents);

    // Everything an older program reads is the same, byte for byte, and it stops before the
    // blocks.
    ASSERT_GT(extended.size(), plain.size());
    EXPECT_EQ(extended.substr(0, plain.size()), plain);

    LibraryContents loaded;
    std::string error;
    ASSERT_TRUE(LoadLibrary(plain, loaded, error)) << error;
    EXPECT_EQ(KeptFlags(loaded.categories), (std::vector<bool>{false, false, false}));

    // The seal vouches for the blocks: a changed byte among them is a damaged library, told as
    // such, and never a category that silently stops being kept.
    std::string sealed = SealLibrary(extended, {});
    sealed[plain.size() + 4] = static_cast<char>(sealed[plain.size() + 4] ^ 0x10);
    EXPECT_FALSE(LoadLibrary(sealed, loaded, error));
    EXPECT_NE(error.find("checksum"), std::string::npos) << error;
}

TEST(LibraryExtensions, DamagedOrUnknownBlocksNeverCostTheLibrary) {
    Shelf shelf;
    shelf.crime->category.keepOnReader = true;
    const std::string plain = [&] {
        Shelf bare;
        return StoreLibrary(bare.contents);
    }();
    const std::string extended = StoreLibrary(shelf.contents);
    const std::string block = extended.substr(plain.size());

    CLXArchiveWriter unknown;
    unknown.WriteString("SomethingLater");
    unknown.WriteU32(3);
    unknown.WriteRaw("xyz");

    const struct {
        const char* what;
        std::string tail;
        bool crimeKept;
    } cases[] = {
        {"a block of a later version before ours", unknown.Bytes() + block, true},
        {"our block cut short", block.substr(0, block.size() - 3), false},
        {"a length beyond the end", block.substr(0, 13) + std::string(4, '\xFF'), false},
        {"bytes that are no block", std::string("\x01\x02\x03", 3), false},
    };
    for (const auto& c : cases) {
        // The identifiers are new in every Shelf, so the tail is applied to this shelf's bytes.
        LibraryContents loaded;
        std::string error;
        ASSERT_TRUE(
            LoadLibrary(SealLibrary(extended.substr(0, plain.size()) + c.tail, {}), loaded, error))
            << c.what << ": " << error;
        EXPECT_EQ(KeptFlags(loaded.categories)[1], c.crimeKept) << c.what;
        EXPECT_EQ(loaded.cards.size(), 1u) << c.what;
    }
}

}  // namespace
