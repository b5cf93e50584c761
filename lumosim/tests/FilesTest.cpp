/*
 * Tests Flash on its own: how remote names become stored names, how names differing only in case
 * are one file, how its free room is counted, and how it sees files added to or removed from its
 * folder from outside. Then tests ReaderFiles on top of it: handle numbering, refusals, padding
 * past the announced size, reads in 2048-byte blocks, the status and title files made when opened,
 * and command files that are applied instead of stored. Each test works in its own temporary
 * folder.
 */
#include <gtest/gtest.h>

#include "lumosim/Flash.h"
#include "lumosim/ReaderFiles.h"
#include "lumosim/ReaderSettings.h"
#include "testing/TempFolder.h"
#include "testing/TestFiles.h"

namespace lumosim {
namespace {

using lumotest::Bytes;

TEST(FlashTest, RemoteNamesBecomeOneSafeComponent) {
    struct Case {
        const char* remote;
        // nullptr marks the names that SafeName must refuse.
        const char* stored;  // nullptr: refused
    };
    const Case cases[] = {
        {"Book.lx", "Book.lx"},
        {"dir/Book.lx", "Book.lx"},
        {"C:\\books\\Book.lx", "Book.lx"},
        {"../../etc/passwd", "passwd"},
        {"..", nullptr},
        {"a/..", nullptr},
        {"", nullptr},
        {"dir/", nullptr},
        {".hidden", nullptr},
        {"bad\nname", nullptr},
    };
    for (const Case& c : cases) {
        const auto name = Flash::SafeName(c.remote);
        if (c.stored) {
            EXPECT_EQ(name, c.stored) << c.remote;
        } else {
            EXPECT_FALSE(name) << c.remote;
        }
    }
}

// The second write replaces the first, and the listed name takes the newer spelling. The free room
// is 1000 - 4 = 996, so the old 3 bytes are no longer counted.
TEST(FlashTest, NamesDifferingInCaseAreOneFile) {
    lumotest::TempFolder folder;
    Flash flash(folder.Path(), 1000);
    ASSERT_TRUE(flash.Write("Book.LX", Bytes("old")));
    ASSERT_TRUE(flash.Write("book.lx", Bytes("new!")));
    EXPECT_EQ(flash.ListNames(), std::vector<std::string>{"book.lx"});
    EXPECT_EQ(flash.Read("BOOK.lx"), Bytes("new!"));
    EXPECT_EQ(flash.FreeBytes(), 996u);
}

// The flash answers from its index, and still sees files put into its folder from outside,
// as a test or a user does, even right after it read the folder.
TEST(FlashTest, FilesPutIntoTheFolderFromOutsideAreFound) {
    lumotest::TempFolder folder;
    Flash flash(folder.Path(), 1000);
    ASSERT_TRUE(flash.Write("a.lx", Bytes("aaa")));
    EXPECT_EQ(flash.ListNames(), std::vector<std::string>{"a.lx"});
    lumotest::WriteFile(folder.Path() / "B.la", "bb");
    EXPECT_EQ(flash.Find("b.LA"), "B.la");
    // 1000 - 3 for a.lx - 2 for B.la = 995, so the outside file is counted too.
    EXPECT_EQ(flash.FreeBytes(), 995u);
    std::filesystem::remove(folder.Path() / "a.lx");
    EXPECT_FALSE(flash.Find("a.lx"));
    ASSERT_TRUE(flash.Erase("b.la"));
    EXPECT_TRUE(flash.ListNames().empty());
    // Both files are gone, one removed from outside and one through Erase, so the full 1000 bytes
    // are free again.
    EXPECT_EQ(flash.FreeBytes(), 1000u);
}

class ReaderFilesTest : public ::testing::Test {
protected:
    lumotest::TempFolder folder_;
    // The room tests below rely on this capacity of 10000 bytes.
    Flash flash_{folder_.Path(), 10000};
    ReaderSettings settings_;
    ReaderFiles files_{flash_, settings_};
};

TEST_F(ReaderFilesTest, PaddingPastTheAnnouncedSizeIsNotStored) {
    const uint8_t handle = files_.Create("note.txt", 5);
    ASSERT_NE(handle, 0);
    std::vector<uint8_t> chunk = Bytes("hello");
    // The announced size is 5, so 512 - 5 = 507 bytes are padding. All of them are 0xAA, so all
    // 507 count as non-zero, and only "hello" reaches the file.
    chunk.resize(512, 0xAA);  // a short chunk rounded up to 512 bytes
    const ReaderFiles::Padding padding = files_.Append(chunk);
    EXPECT_EQ(padding.bytes, 507u);
    EXPECT_EQ(padding.nonZero, 507u);
    EXPECT_TRUE(files_.Close().stored);
    EXPECT_EQ(lumotest::ReadBytes(folder_.Path() / "note.txt"), Bytes("hello"));
}

TEST_F(ReaderFilesTest, RefusalsGiveHandleZero) {
    // The patterns match regardless of case: "*.LXF" refuses "large.lxf".
    files_.SetRefused({"*.LXF", "secret*"});
    EXPECT_EQ(files_.Create("large.lxf", 10), 0);
    EXPECT_EQ(files_.Create("secret.txt", 10), 0);
    // 10001 bytes are one more than the whole flash.
    EXPECT_EQ(files_.Create("big.lx", 10001), 0);  // does not fit the flash
    EXPECT_EQ(files_.Open("missing.lx"), 0);
    EXPECT_EQ(files_.Create("..", 1), 0);
    // The command file name is not refused, even with patterns set.
    EXPECT_NE(files_.Create("__CMDFILE", 10), 0);
}

// The 6000 bytes used leave 4000, too few for a new 5000-byte file. "BIG.lx" names the same file,
// so its 6000 bytes count as free and 9000 fits into 10000.
TEST_F(ReaderFilesTest, AReplacedFileGivesItsRoomToTheNewOne) {
    ASSERT_TRUE(flash_.Write("big.lx", std::vector<uint8_t>(6000)));
    EXPECT_EQ(files_.Create("other.lx", 5000), 0);
    EXPECT_NE(files_.Create("BIG.lx", 9000), 0);
}

// After 255 the count skips 0, the refusal value, and goes on at 1.
TEST_F(ReaderFilesTest, HandlesCountUpAndWrapPastZero) {
    files_.SetFirstHandle(254);
    EXPECT_EQ(files_.Create("a", 1), 254);
    EXPECT_EQ(files_.Create("a", 1), 255);
    EXPECT_EQ(files_.Create("a", 1), 1);
}

TEST_F(ReaderFilesTest, ReadsInBlocksOf2048AndEndsWithAShortOne) {
    // Traced block lengths: 0 gives one empty block; 100 gives one block; 2048 gives 2048 then an
    // empty block; 5000 gives 2048, 2048 and 904. Each case matches size / 2048 + 1 blocks.
    for (std::size_t size : {0u, 100u, 2048u, 5000u}) {
        ASSERT_TRUE(flash_.Write("f.bin", std::vector<uint8_t>(size, 7)));
        ASSERT_NE(files_.Open("F.BIN"), 0);
        EXPECT_EQ(files_.Size(), size);
        std::vector<std::size_t> blocks;
        for (;;) {
            const std::size_t length = files_.NextBlock().size();
            blocks.push_back(length);
            // A block shorter than 2048, even an empty one, marks the end.
            if (length < 2048) break;
        }
        std::size_t total = 0;
        for (std::size_t b : blocks) total += b;
        EXPECT_EQ(total, size);
        EXPECT_EQ(blocks.size(), size / 2048 + 1) << size;
        files_.Close();
    }
}

// The status text is made at Open from the settings, so it carries the default identifier.
TEST_F(ReaderFilesTest, StatusAndTitlesAreMadeWhenOpened) {
    ASSERT_NE(files_.Open("__STATUS"), 0);
    const auto status = files_.NextBlock();
    EXPECT_NE(std::string(status.begin(), status.end()).find("DEVICEID=\"LUMOSIM-0001\""),
              std::string::npos);
    files_.Close();
    ASSERT_NE(files_.Open("__TITLES"), 0);
    EXPECT_GT(files_.Size(), 0u);
}

TEST_F(ReaderFilesTest, ACommandFileIsAppliedAndNotStored) {
    const std::string text = "CMD!\r\nSETTZONE 3\r\n";
    // Any name that starts with "__CMDFILE" is a command file; the announced size matches the text
    // exactly.
    ASSERT_NE(files_.Create("__CMDFILEtime", static_cast<uint32_t>(text.size())), 0);
    files_.Append(Bytes(text));
    // Close reports nothing stored, yet the command has changed the settings and the flash stays
    // empty.
    EXPECT_FALSE(files_.Close().stored);
    EXPECT_EQ(settings_.timeZone, 3);
    EXPECT_TRUE(flash_.ListNames().empty());
}

}  // namespace
}  // namespace lumosim
