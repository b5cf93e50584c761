/*
 * Tests that ReadReaderShelf turns a reader's title list into shelf titles. It reads every field,
 * marks names that cannot be copied and duplicates with a problem text, drops damaged lines while
 * counting them, and fails without a title count. Further tests cover ParseFlashFree's range and
 * format rules and how NoteSentTitles adds or replaces sent titles and takes their bytes from the
 * free flash.
 */
#include <gtest/gtest.h>

#include "library/LXCard.h"
#include "library/ReaderTitleList.h"
#include "transfers/ReaderShelf.h"

namespace {

// Builds one list line, such as Title0=..., followed by a newline.
std::string Line(int index, const std::string& fields) {
    return "Title" + std::to_string(index) + "=" + fields + "\n";
}

// Builds the fields of a title: size 100, LA no, LH yes, LN empty, the title "T " followed by the
// file name, and empty url and username. Any extra text is appended at the end.
std::string Entry(const std::string& file, const std::string& extra = "") {
    return "filename=\"" + file + "\" size=\"100\" LA=\"no\" LH=\"yes\" LN=\"\" title=\"T " + file +
           "\" author=\"A\" publisher=\"P\" url=\"\" username=\"\"" + extra;
}

// Adds the list header with the given TITLECOUNT and expects ReadReaderShelf to succeed with 0.
lumo::ReaderShelf Shelf(const std::string& lines, int count) {
    CLXReaderTitleList list;
    list.LoadFromText("[LumoBook]\nVersion=1.0\nTITLECOUNT=" + std::to_string(count) + "\n" +
                      lines);
    lumo::ReaderShelf shelf;
    EXPECT_EQ(lumo::ReadReaderShelf(list, shelf), 0);
    return shelf;
}

TEST(ReaderShelf, ReadsEveryFieldAndMakesTheIdentityAsTheLibraryDoes) {
    const auto shelf = Shelf(
        Line(0, Entry("adhoc-12.lx")) + Line(1,
                                             "filename=\"b.lx\" size=\"x9\" LA=\"yes\" LH=\"no\" "
                                             "LN=\"n\" title=\"B\" author=\"\" publisher=\"\" "
                                             "url=\"ebook:b\" username=\"ann\""),
        2);
    ASSERT_EQ(shelf.titles.size(), 2u);
    const lumo::ReaderTitle& a = shelf.titles[0];
    EXPECT_EQ(a.title, "T adhoc-12.lx");
    // An empty username gives the owner "[none]".
    EXPECT_EQ(a.owner, "[none]");
    // An empty url is made from the file name without .lx, so "adhoc-12.lx" becomes
    // "ebook:adhoc-12".
    EXPECT_EQ(a.url, "ebook:adhoc-12");
    EXPECT_EQ(a.size, 100u);
    EXPECT_FALSE(a.annotations);
    EXPECT_TRUE(a.highlights);
    EXPECT_TRUE(a.notes);  // an empty flag says yes, as the reader's list has it
    const lumo::ReaderTitle& b = shelf.titles[1];
    EXPECT_EQ(b.owner, "ann");
    EXPECT_EQ(b.url, "ebook:b");
    // A size of "x9" is not a number, so it stays unknown. TitleBytes then adds up only the known
    // 100, and the title still has no problem.
    EXPECT_FALSE(b.size.has_value());
    EXPECT_EQ(shelf.TitleBytes(), 100u);
    EXPECT_TRUE(b.problem.empty());
}

TEST(ReaderShelf, NamesThatLeaveTheFolderOrThatTheLibraryRefusesCannotBeCopied) {
    const struct {
        std::string file;
        bool refused;
    } cases[] = {
        {"good.lx", false},
        {"../up.lx", true},
        {"a/b.lx", true},
        {"a\\b.lx", true},
        {"..", true},
        {".", true},
        {".hidden.lx", true},
        {"star*.lx", true},
        {"colon:.lx", true},
        {"tab\t.lx", true},
        {"notes.txt", true},
        {"", true},
        {std::string(260, 'x') + ".lx", true},
        {"UPPER.LX", false},
    };
    std::string lines;
    int i = 0;
    // One line per case, numbered from 0, so the count matches the number of cases and no line
    // counts as missing.
    for (const auto& c : cases) lines += Line(i++, Entry(c.file));
    const auto shelf = Shelf(lines, i);
    ASSERT_EQ(shelf.titles.size(), std::size(cases));
    for (std::size_t n = 0; n < std::size(cases); ++n)
        EXPECT_EQ(!shelf.titles[n].problem.empty(), cases[n].refused) << cases[n].file;
}

TEST(ReaderShelf, DuplicatesAndDamagedLinesAreToldApart) {
    // The count is 5 but there is no Title3, Title1 lacks a file name, and Title2 repeats Title0's
    // name in a different case.
    const auto shelf = Shelf(Line(0, Entry("same.lx")) + Line(1, "title=\"no file name\"") +
                                 Line(2, Entry("SAME.lx")) + Line(4, Entry("late.lx")),
                             5);
    ASSERT_EQ(shelf.titles.size(), 3u);
    EXPECT_TRUE(shelf.titles[0].problem.empty());
    // Title1 is dropped, so the second shelf entry is the SAME.lx line. It is kept but marked as a
    // duplicate.
    EXPECT_EQ(shelf.titles[1].problem, "The reader lists this file more than once.");
    // A title keeps the index of its line, 4, even though it is the third entry on the shelf.
    EXPECT_EQ(shelf.titles[2].listIndex, 4);
    EXPECT_EQ(shelf.damagedLines, 2);  // a line without a file name, and the missing Title3
    ASSERT_NE(shelf.ByListIndex(4), nullptr);
    // No title is found for an index whose line was missing.
    EXPECT_EQ(shelf.ByListIndex(3), nullptr);
}

TEST(ReaderShelf, ACountTheListLacksIsAnError) {
    CLXReaderTitleList list;
    // Without TITLECOUNT, ReadReaderShelf returns 1001.
    list.LoadFromText("[LumoBook]\nVersion=1.0\n");
    lumo::ReaderShelf shelf;
    EXPECT_EQ(lumo::ReadReaderShelf(list, shelf), 1001);
}

TEST(ReaderShelf, FreeFlashIsOnlyAPlainNumberTheReaderCanReport) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> value;
    } cases[] = {
        {"123456", 123456},
        {" 42 ", 42},
        {"0", 0},
        {"2147483647", 2147483647u},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"12abc", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_EQ(lumo::ParseFlashFree(c.text, problem), c.value) << c.text;
        // A problem is reported exactly when no value is returned.
        EXPECT_EQ(problem.empty(), c.value.has_value()) << c.text;
    }
}

TEST(ReaderShelf, SentTitlesJoinTheShelfAndTakeTheirBytesFromTheFreeFlash) {
    auto shelf = Shelf(Line(0, Entry("old.lx")), 1);
    shelf.readerId = "RDR";
    // The flash has 1000 bytes free, less than the 300 + 900 that the two titles sent take.
    shelf.flashFree = 1000;
    CLXCard sent;
    sent.title = "New";
    sent.username = "ann";
    sent.url = "ebook:new";
    CLXMarkup note;
    note.SetPathAndKind("/x/new.ln", CLXMarkup::Note);
    // The note's reader id differs from the shelf's only in case, and the new title still shows
    // notes.
    note.SetReaderId("rdr");
    sent.markups.push_back(note);
    CLXCard again;
    again.title = "Old again";
    again.url = "ebook:old";
    // OLD.lx matches the listed old.lx, so it replaces that title in place. new.lx is new, so it
    // is appended with the next list index, 1.
    lumo::NoteSentTitles(shelf, {{&sent, "new.lx", 300}, {&again, "OLD.lx", 900}});
    ASSERT_EQ(shelf.titles.size(), 2u);
    EXPECT_EQ(shelf.titles[0].title, "Old again");
    EXPECT_EQ(shelf.titles[1].title, "New");
    EXPECT_EQ(shelf.titles[1].listIndex, 1);
    EXPECT_TRUE(shelf.titles[1].notes);
    EXPECT_TRUE(shelf.titles[1].inLibrary);
    // 1000 - 300 - 900 would be -200, so the free flash stops at 0, and the replaced title's bytes
    // are taken as well.
    EXPECT_EQ(shelf.flashFree, 0u);  // never below nothing
}

}  // namespace
