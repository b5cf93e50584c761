/*
 * Checks PackEdition's layout byte by byte and the escaping in the package document. It also
 * checks that WriteEdition's file reads back through CLXCard, and that names and info values
 * PackEdition cannot lay out are refused.
 */
#include "lumowriter/EditionPacker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "EditionBytes.h"
#include "library/LXCard.h"
#include "testing/TempFolder.h"

namespace {

TEST(EditionPacker, LaysOutHeaderTableAndEntries) {
    lumowriter::EditionLayout layout;
    layout.info = {{"Title", "Packed"}, {"Author", "Me"}, {"url", "ebook:packed"}};
    layout.contents.push_back({"page1.html", "<p>one</p>"});
    layout.packageXml = lumowriter::PackageXml("Packed", "Me & you");
    std::string bytes, error;
    ASSERT_TRUE(lumowriter::PackEdition(layout, bytes, error)) << error;

    EXPECT_EQ(Word(bytes, 0), lumowriter::kEditionMagic);
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(Word(bytes, 28), bytes.size());
    // Word 24 holds the table's offset; the table opens with its entry count.
    const size_t toc = Word(bytes, 24);
    ASSERT_EQ(Word(bytes, toc), 3u);
    const char* names[] = {"info", "page1.html", "package.opf"};
    const std::uint32_t flags[] = {lumowriter::kEntryInfo, lumowriter::kEntryContent,
                                   lumowriter::kEntryPackage};
    for (size_t i = 0; i < 3; ++i) {
        // Entries of 44 bytes follow the count: a NUL-ended name, then the length at 32, the
        // offset at 36 and the flags at 40, so package.opf's entry starts at toc + 92.
        const size_t entry = toc + 4 + i * 44;
        EXPECT_EQ(std::string(bytes.c_str() + entry), names[i]);
        EXPECT_EQ(Word(bytes, entry + 40), flags[i]);
        EXPECT_LE(Word(bytes, entry + 36) + Word(bytes, entry + 32), bytes.size());
    }
    const size_t package = toc + 4 + 2 * 44;
    // The author's "&" is escaped in package.opf.
    EXPECT_NE(
        bytes.substr(Word(bytes, package + 36), Word(bytes, package + 32)).find("Me &amp; you"),
        std::string::npos);

    const lumotest::TempFolder folder;
    const std::string path = folder / "packed.lx";
    ASSERT_TRUE(lumowriter::WriteEdition(layout, path, error));
    CLXCard card;
    EXPECT_EQ(card.ReadFromEdition(path), 0);
    EXPECT_EQ(card.title, "Packed");
    EXPECT_EQ(card.url, "ebook:packed");
}

TEST(EditionPacker, RefusesWhatCannotBeLaidOut) {
    std::string bytes, error;
    lumowriter::EditionLayout longName;
    // 32 characters, one more than the EPUB fuzzer lets a page name have.
    longName.contents.push_back({std::string(32, 'n'), "x"});
    EXPECT_FALSE(lumowriter::PackEdition(longName, bytes, error));
    lumowriter::EditionLayout lineBreak;
    // A line break inside an info value is refused.
    lineBreak.info = {{"Title", "two\nlines"}};
    EXPECT_FALSE(lumowriter::PackEdition(lineBreak, bytes, error));
}

}  // namespace
