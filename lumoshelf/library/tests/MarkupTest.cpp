/*
 * Tests of CLXMarkup and of how cards hold markups. The kind comes from the path's extension
 * without regard to case. A card accepts a markup only when its file name matches the card's
 * edition, and only once. Removing markups deletes their files and keeps the entries that cannot
 * be deleted.
 */
#include <gtest/gtest.h>

#include "library/LXCard.h"
#include "library/LXMarkup.h"
#include "testing/TempFolder.h"

namespace {

TEST(Markup, KindFollowsTheExtension) {
    struct Case {
        const char* path;
        int result;
        std::uint32_t kind;
    } cases[] = {{"/b/Book.la", 0, CLXMarkup::Annotation}, {"/b/Book.LH", 0, CLXMarkup::Highlight},
                 {"/b/Book.LN", 0, CLXMarkup::Note},       {"", 0, CLXMarkup::None},
                 {"/b/Book.lx", 1028, CLXMarkup::None},    {"/b/la", 1028, CLXMarkup::None}};
    // An unknown extension, or a file named just "la" with no dot, returns 1028 and leaves the
    // kind None; an empty path returns 0 with kind None.
    for (const Case& c : cases) {
        CLXMarkup markup;
        EXPECT_EQ(markup.SetFromPath(c.path), c.result) << c.path;
        EXPECT_EQ(markup.kind, c.kind) << c.path;
    }
    CLXMarkup markup;
    // A kind value of 4 is refused with the same 1028.
    EXPECT_EQ(markup.SetPathAndKind("/x.la", 4), 1028);
    CLXMarkup other;
    markup.SetFromPath("/b/Book.la");
    other.SetFromPath("/b/BOOK.la");
    // Equals compares paths with case, so names differing only in case are different markups even
    // with the same kind.
    EXPECT_FALSE(markup.Equals(other));
}

TEST(Markup, AttachesOnlyToItsOwnEditionAndOnlyOnce) {
    CLXCard card;
    card.storedPath = "/books/alice/Tale-1.lx";
    CLXMarkup mine, again, foreign;
    // This markup sits in another folder and its name differs in case from the card's Tale-1.lx,
    // yet it attaches, so folder and case do not matter to the match.
    mine.SetFromPath("/books/R1/tale-1.ln");
    again.SetFromPath("/books/R1/tale-1.ln");
    foreign.SetFromPath("/books/R1/other.ln");
    bool changed = false;
    card.AttachMarkup(mine, changed);
    EXPECT_TRUE(changed);
    card.AttachMarkup(again, changed);
    EXPECT_FALSE(changed);
    card.AttachMarkup(foreign, changed);
    EXPECT_FALSE(changed);
    ASSERT_EQ(card.markups.size(), 1u);
    CLXMarkup got;
    EXPECT_EQ(card.GetMarkup(0, got), 0);
    EXPECT_EQ(got.path, "/books/R1/tale-1.ln");
    // An index past the end returns 1028 rather than throwing.
    EXPECT_EQ(card.GetMarkup(1, got), 1028);
}

TEST(Markup, RemovingMarkupsWhoseFilesAreGone) {
    lumotest::TempFolder folder;
    CLXCard card;
    card.storedPath = folder / "book.lx";
    for (const std::string& path :
         {folder / "book.la", folder / "book.lh", std::string("/proc/self/status")}) {
        CLXMarkup markup;
        markup.SetPathAndKind(path, CLXMarkup::Note);
        card.markups.push_back(markup);
    }
    lumotest::WriteFile(folder / "book.lh", "highlights");  // book.la is already gone

    // book.la is already missing and book.lh gets deleted, so both leave the list;
    // /proc/self/status cannot be removed, so the call returns 1003 and keeps that entry.
    EXPECT_EQ(card.RemoveAllMarkups(), 1003);
    ASSERT_EQ(card.markups.size(), 1u);  // only the file that could not be deleted stays
    EXPECT_EQ(card.markups[0].path, "/proc/self/status");
    EXPECT_EQ(card.markups[0].kind, CLXMarkup::Note);
    EXPECT_FALSE(std::filesystem::exists(folder / "book.lh"));
}

}  // namespace
