// The command file builder and the font records.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "lumolink/LumoConnect.h"
#include "testing/TempFolder.h"

namespace lumolink::test {
namespace {

// Reads the file as raw bytes, so CR LF pairs and runs of spaces are compared exactly.
std::string ReadText(const std::string& path) {
    const auto bytes = lumotest::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(CommandFile, NewFacadeLeavesAFileWithTheHeaderLineInAPrivateFolder) {
    CLumoConnectFinal<CLumoConnect> facade;
    CLumoCmd* cmds = facade.GetCmds();
    // Nothing has been written since the facade was made, so the file holds only the header line.
    cmds->Close();
    EXPECT_EQ(ReadText(cmds->GetPath()), "CMD!\r\n");
    EXPECT_FALSE(cmds->WriteFailed());
    // The object itself stands for its path.
    EXPECT_STREQ(reinterpret_cast<const char*>(cmds), cmds->GetPath());

    // The command file lives in a subfolder of the system temporary directory, not in it directly,
    // and that subfolder has mode 0700.
    const std::filesystem::path folder = std::filesystem::path(cmds->GetPath()).parent_path();
    EXPECT_EQ(std::filesystem::path(cmds->GetPath()).filename(), "__CMDFILE");
    EXPECT_NE(folder, std::filesystem::temp_directory_path());
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(CommandFile, WritesEveryCommandAsOneCrLfLine) {
    CLumoConnectFinal<CLumoConnect> facade;
    CLumoCmd* cmds = facade.GetCmds();
    // The expected text below has the header only once, so ReOpen after the facade's own opening
    // starts the file over rather than adding to it.
    cmds->ReOpen();
    cmds->SetDate(7, 12, 1999);
    cmds->SetTime(14, 5, 0);
    cmds->SetPagination(0);
    cmds->SetPagination(5);
    cmds->SetDefaultFont(FAMILY_SIZE_LARGE);
    cmds->SetDefaultFont(static_cast<FamilySize>(2));
    cmds->EraseUserFont(FAMILY_SIZE_SMALL);
    cmds->SetUserFont(FAMILY_SIZE_LARGE, "LARGE.LXF", "LARGEI.LXF", "LARGEB.LXF", "LARGEBI.LXF");
    cmds->SetTimeZone(-5);
    cmds->SetDateFmt(static_cast<CLumoStatus::EDATEFMT>(1), '/');
    cmds->SetTimeFmt(CLumoStatus::TIMEFMT_24_HOUR, ':');
    cmds->SetAutoTimeOut(600);
    cmds->InitDir("READER0001");
    cmds->Reset();
    cmds->AddFiller();
    cmds->Close();
    // Worked mapping: pagination 0 gives DONTREPAG and 5 gives REPAG; default font size 2 gives
    // the SMALL system fonts; erasing the small user font makes four FERASE lines; TIMEFMT_24_HOUR
    // is written as 1; AddFiller writes 128 spaces.
    const std::string expected =
        "CMD!\r\n"
        "SETDATE 7 12 1999\r\n"
        "SETTIME 14 5 0\r\n"
        "DONTREPAG\r\n"
        "REPAG\r\n"
        "SETLARGE SYSTEM_LARGE SYSTEM_LARGE_ITALIC SYSTEM_LARGE_BOLD SYSTEM_LARGE_BOLD_ITALIC\r\n"
        "SETSMALL SYSTEM_SMALL SYSTEM_SMALL_ITALIC SYSTEM_SMALL_BOLD SYSTEM_SMALL_BOLD_ITALIC\r\n"
        "FERASE SMALL.LXF\r\n"
        "FERASE SMALLI.LXF\r\n"
        "FERASE SMALLB.LXF\r\n"
        "FERASE SMALLBI.LXF\r\n"
        "SETLARGE LARGE.LXF LARGEI.LXF LARGEB.LXF LARGEBI.LXF\r\n"
        "SETTZONE -5\r\n"
        "SETDATEFORM 1 /\r\n"
        "SETTIMEFORM 1 :\r\n"
        "SETAUTO 600\r\n"
        "INITDIR READER0001\r\n"
        "RESET\r\n" +
        std::string(128, ' ') + "\r\n";
    EXPECT_EQ(ReadText(cmds->GetPath()), expected);
    EXPECT_FALSE(cmds->WriteFailed());
    // Closed and written: sending has nothing to do and succeeds.
    EXPECT_EQ(cmds->SendCmdFile(), EB_ERR_SUCCESS);
}

TEST(CommandFile, RemembersAFileThatCouldNotBeWrittenAndNeverFollowsALink) {
    CLumoConnectFinal<CLumoConnect> facade;
    CLumoCmd* cmds = facade.GetCmds();
    cmds->Close();
    lumotest::TempFolder elsewhere;
    const std::string victim = elsewhere.Write("victim", {'v'});
    std::filesystem::remove(cmds->GetPath());
    // Puts a symbolic link at the command file's fixed name, pointing at a file outside the
    // private folder.
    std::filesystem::create_symlink(victim, cmds->GetPath());

    // ReOpen refuses the link: the command still returns success, but the failure is remembered,
    // the target keeps its single byte, and sending reports the local file as inaccessible.
    cmds->ReOpen();
    EXPECT_EQ(cmds->SetTimeZone(1), EB_ERR_SUCCESS);
    EXPECT_TRUE(cmds->WriteFailed());
    EXPECT_EQ(ReadText(victim), "v");
    EXPECT_EQ(cmds->SendCmdFile(), EB_ERR_CANT_ACCESS_LOCAL_FILE);

    // With the link gone, ReOpen creates the file again and clears the remembered failure.
    std::filesystem::remove(cmds->GetPath());
    cmds->ReOpen();
    EXPECT_FALSE(cmds->WriteFailed());
}

TEST(CommandFile, LinesWrittenWhileClosedAreLostAndRemembered) {
    CLumoConnectFinal<CLumoConnect> facade;
    CLumoCmd* cmds = facade.GetCmds();
    cmds->Close();
    // A line written after Close is dropped and the file is left as it was, but WriteFailed
    // reports it.
    cmds->Reset();
    EXPECT_TRUE(cmds->WriteFailed());
    EXPECT_EQ(ReadText(cmds->GetPath()), "CMD!\r\n");
}

TEST(LumoFont, NullNamesAreEmptyAndSettersKeepNamesOnNull) {
    // Null family and face read back as empty strings, and the system-font flag starts as '?'.
    CLumoFont font(nullptr, nullptr, 0);
    EXPECT_STREQ(font.GetFamily(), "");
    EXPECT_STREQ(font.GetFace(), "");
    EXPECT_EQ(font.GetSize(), 0);
    EXPECT_EQ(font.GetSysFontFlag(), '?');
    font.SetFamily("Serif");
    // A null argument keeps the earlier name, and the copy below carries both the name and the
    // flag.
    font.SetFamily(nullptr);
    font.SetSysFontFlag('Y');
    CLumoFont copy(font);
    EXPECT_STREQ(copy.GetFamily(), "Serif");
    EXPECT_EQ(copy.GetSysFontFlag(), 'Y');
    tPI_STRING family("Sans"), face("Sans Bold");
    // SetFamilyFaceSize replaces the names and the size but leaves the system-font flag as it was.
    copy.SetFamilyFaceSize(family, face, 12);
    EXPECT_STREQ(copy.GetFace(), "Sans Bold");
    EXPECT_EQ(copy.GetSysFontFlag(), 'Y');
}

}  // namespace
}  // namespace lumolink::test
