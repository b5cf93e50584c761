/*
 * Tests seeding a Flash from a folder of owner subfolders and checks what reaches the flash and
 * the title list built from it. The first test mixes a loose edition, an owner's edition with a
 * markup file and a stray image, a name clash under a second owner and an edition two folders
 * down. The other two tests cover seeding past the flash's capacity and a seed folder that does
 * not exist.
 */
#include <gtest/gtest.h>

#include "TitleListReader.h"
#include "lumosim/Flash.h"
#include "lumosim/SeedTitles.h"
#include "lumosim/TitleList.h"
#include "testing/TempFolder.h"
#include "testing/TestFiles.h"

namespace lumosim {
namespace {

using lumotest::Bytes;
using lumotest::MakeEdition;

TEST(SeedTitlesTest, EditionsOfABookDirectoryAndItsOwnerFoldersReachTheTitleList) {
    lumotest::TempFolder seed, flashFolder;
    lumotest::WriteFile(seed.Path() / "loose.lx",
                        MakeEdition("Title=Loose\r\nurl=ebook:loose\r\n"));
    lumotest::WriteFile(seed.Path() / "ann" / "novel.lx",
                        MakeEdition("Title=Novel\r\nurl=ebook:novel\r\nusername=ann\r\n"));
    lumotest::WriteFile(seed.Path() / "ann" / "novel.lh", Bytes("highlights"));
    lumotest::WriteFile(seed.Path() / "ann" / "cover.jpg", Bytes("not for the reader"));
    // The same name under another owner: the reader's flash holds one file of a name.
    lumotest::WriteFile(seed.Path() / "bob" / "novel.lx", MakeEdition("Title=Other\r\n"));
    lumotest::WriteFile(seed.Path() / "bob" / "deeper" / "hidden.lx",
                        MakeEdition("Title=Deep\r\n"));

    Flash flash(flashFolder.Path(), 1 << 20);
    // Expected here: loose.lx and ann's novel.lx count as the 2 editions and novel.lh as the 1
    // markup file; cover.jpg is not copied, bob's novel.lx does not replace ann's, and
    // bob/deeper/hidden.lx is not reached.
    const SeedCount count = SeedTitles(flash, seed.Path());
    EXPECT_EQ(count.editions, 2u);
    EXPECT_EQ(count.markups, 1u);
    EXPECT_EQ(flash.ListNames(), (std::vector<std::string>{"loose.lx", "novel.lh", "novel.lx"}));

    const test::TitleListReader list(BuildTitleList(flash));
    // Index 1 is the novel, so its fields show that ann's copy won and that its .lh file was seen.
    ASSERT_EQ(list.Value("TITLECOUNT"), "2");
    EXPECT_EQ(list.Field(1, "title"), "Novel");
    EXPECT_EQ(list.Field(1, "username"), "ann");
    EXPECT_EQ(list.Field(1, "LH"), "yes");
}

TEST(SeedTitlesTest, SeedsBeyondTheCapacityLeaveAFullFlash) {
    lumotest::TempFolder seed, flashFolder;
    for (int i = 0; i < 5; ++i)
        lumotest::WriteFile(seed.Path() / "own" / ("t" + std::to_string(i) + ".lx"),
                            MakeEdition("Title=T" + std::to_string(i) + "\r\n", 2000));
    Flash flash(flashFolder.Path(), 4000);
    // All five are counted although 4000 bytes cannot hold five editions made with a size of 2000;
    // seeding does not fail when the flash fills, it leaves no free bytes.
    EXPECT_EQ(SeedTitles(flash, seed.Path()).editions, 5u);
    EXPECT_EQ(flash.FreeBytes(), 0u);
}

TEST(SeedTitlesTest, AFolderThatCannotBeReadFailsTheStart) {
    lumotest::TempFolder flashFolder;
    Flash flash(flashFolder.Path(), 4000);
    // The path under the empty flash folder does not exist, so seeding must throw rather than
    // return a zero count.
    EXPECT_ANY_THROW(SeedTitles(flash, flashFolder.Path() / "missing"));
}

}  // namespace
}  // namespace lumosim
