/*
 * Tests that LocalNameStage passes short paths through unchanged and gives paths of 260 or more
 * characters a short link name no longer than kMaxLinkName. For a send, the link reads as the
 * source and disappears with the stage, while the source stays. For a receive, the caller writes
 * to the link name and FinishReceive moves that file over the target.
 */
#include <fstream>

#include "testing/EditionBuilder.h"
#include "testing/TempFolderTest.h"
#include "transfers/LocalNameStage.h"

namespace fs = std::filesystem;

namespace {

class LocalNameStageTest : public lumotest::TempFolderTest {
protected:
    // Appends 40-character folders until the path reaches at least 260 characters, then creates
    // them all.
    fs::path LongFolder() {
        fs::path longFolder = dir;
        while (longFolder.string().size() < 260) longFolder /= std::string(40, 'd');
        fs::create_directories(longFolder);
        return longFolder;
    }
};

TEST_F(LocalNameStageTest, ShortNamesAreUsedAsTheyStand) {
    const auto path = Write("a.lx", "x").string();
    lumo::LocalNameStage stage(path, lumo::LocalNameStage::Direction::Send);
    EXPECT_TRUE(stage.Ok());
    EXPECT_EQ(stage.LinkName(), path);
}

TEST_F(LocalNameStageTest, ALongPathIsSentUnderAShortName) {
    const fs::path source = LongFolder() / "book.lx";
    std::ofstream(source) << "edition bytes";
    std::string linkName;
    {
        lumo::LocalNameStage stage(source.string(), lumo::LocalNameStage::Direction::Send);
        ASSERT_TRUE(stage.Ok());
        linkName = stage.LinkName();
        EXPECT_LE(linkName.size(), lumo::LocalNameStage::kMaxLinkName);
        EXPECT_EQ(lumotest::ReadFile(linkName), "edition bytes");
    }
    // symlink_status checks the link itself, so a link left behind would be found even if it
    // pointed nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(linkName)));
    EXPECT_TRUE(fs::exists(source));
}

TEST_F(LocalNameStageTest, ALongPathIsReceivedUnderAShortNameAndMovedIntoPlace) {
    const fs::path target = LongFolder() / "notes.la";
    // The target already holds "old", so reading "fetched" afterwards shows that FinishReceive
    // replaced it.
    std::ofstream(target) << "old";
    lumo::LocalNameStage stage(target.string(), lumo::LocalNameStage::Direction::Receive);
    ASSERT_TRUE(stage.Ok());
    ASSERT_LE(stage.LinkName().size(), lumo::LocalNameStage::kMaxLinkName);
    std::ofstream(stage.LinkName()) << "fetched";
    ASSERT_TRUE(stage.FinishReceive());
    EXPECT_EQ(lumotest::ReadFile(target), "fetched");
}

}  // namespace
