// The reader's identity, status file, title list and command files as the link library sees them.

#include <gtest/gtest.h>

#include "TitleListReader.h"
#include "lumosim/ReaderPackets.h"
#include "testing/ReaderHarness.h"
#include "testing/TempFolder.h"
#include "testing/TestFiles.h"

namespace lumosim {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh simulated reader whose flash folder lives in a temporary folder and whose
// identifier is RDR-0042. The host library is connected to it before the test body runs, and the
// ASSERT in SetUp stops the test if connecting fails.
class LinkSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SimulatorOptions options;
        options.flash = folder_.Path() / "flash";
        options.identifier = "RDR-0042";
        // The reset test waits up to 10 s for the reader to drop and 15 s for it to return, which
        // leaves room for this 2.5 s restart.
        options.restartTimeMs = 2500;
        options.strictSpeed = true;  // a restarted reader is heard only once the host slows down
        harness_ = std::make_unique<lumotest::ReaderHarness>(options);
        ASSERT_TRUE(harness_->Connect());
    }

    // Both accessors dereference what the host hands out, so they are only used after SetUp's
    // Connect has succeeded.
    CLumoStatus& Status() { return *harness_->Host().GetStatus(); }
    CLumoCmd& Commands() { return *harness_->Host().GetCmds(); }

    lumotest::TempFolder folder_;
    std::unique_ptr<lumotest::ReaderHarness> harness_;
};

TEST_F(LinkSettingsTest, IdentityAndStatusDescribeTheReader) {
    // The buffer holds 40 characters plus the terminating zero. The expected text is the firmware
    // version and the identifier joined by a slash.
    char identity[41] = {};
    ASSERT_EQ(harness_->Host().GetVersionAndRemoteId(identity, 40), EB_ERR_SUCCESS);
    EXPECT_STREQ(identity, "001.024-RM-024-R/RDR-0042");

    tPI_STRING text;
    ASSERT_EQ(Status().GetDeviceID(text), EB_ERR_SUCCESS);
    EXPECT_STREQ(text.c_str(), "RDR-0042");
    ASSERT_EQ(Status().GetFirmwareVersion(text), EB_ERR_SUCCESS);
    EXPECT_STREQ(text.c_str(), "001.024-RM-024-R");
    long number = 0;
    ASSERT_EQ(Status().GetFlashFree(number), EB_ERR_SUCCESS);
    // 64l << 20 is 67,108,864 bytes of free flash.
    EXPECT_EQ(number, 64l << 20);
    CLumoFont font;
    ASSERT_EQ(Status().GetLargeFont(font), EB_ERR_SUCCESS);
    EXPECT_STREQ(font.GetFace(), "Lumo Serif");
    EXPECT_EQ(font.GetSize(), 14);
    EXPECT_EQ(font.GetSysFontFlag(), 'S');
    EXPECT_EQ(harness_->Reader().Session().filesRead, 1u);  // one fetch for all the getters
}

TEST_F(LinkSettingsTest, CommandFilesChangeWhatTheStatusReports) {
    // The setters below are collected between ReOpen and SendCmdFile and reach the reader
    // together. The result is checked first on the reader's own settings, then as the host's
    // status reports it.
    Commands().ReOpen();
    Commands().SetTimeZone(-5);
    Commands().SetDateFmt(CLumoStatus::EDATEFMT{2}, '-');
    Commands().SetTimeFmt(CLumoStatus::TIMEFMT_24_HOUR, '.');
    // 30 * 60 is 1800 seconds, the value GetShutdownTime must report below.
    Commands().SetAutoTimeOut(30 * 60);
    Commands().SetDate(7, 12, 1999);
    Commands().SetTime(14, 5, 0);
    Commands().SetPagination(0);
    ASSERT_EQ(Commands().SendCmdFile(), EB_ERR_SUCCESS);

    // These settings are read straight from the simulator, not over the link. They show that every
    // command in the file took effect and that none of them set an error.
    const ReaderSettings settings = harness_->Reader().Settings();
    EXPECT_EQ(settings.lastError, 0);
    EXPECT_EQ(settings.clock.Now().year, 1999);
    EXPECT_FALSE(settings.repaginate);
    EXPECT_EQ(settings.timeZone, -5);

    // The status is read only while the link is idle again. The first getter after the flush
    // fetches the file, and must hand out the value it has just read.
    ASSERT_TRUE(harness_->Host().WaitForState(EB_ERR_STATUS_CONNECTED, 5s));
    // Without the flush, the getters could answer from a status fetched before the command file
    // was applied.
    Status().FlushStatusCache();
    long number = 0;
    ASSERT_EQ(Status().GetTimeZone(number), EB_ERR_SUCCESS);
    EXPECT_EQ(number, -5);
    ASSERT_EQ(Status().GetShutdownTime(number), EB_ERR_SUCCESS);
    EXPECT_EQ(number, 1800);
    CLumoStatus::EB_DATE_FORMAT date;
    ASSERT_EQ(Status().GetDateFormatA(date), EB_ERR_SUCCESS);
    EXPECT_EQ(date.format, 2);
    EXPECT_EQ(date.separator, '-');
    CLumoStatus::EB_TIME_FORMAT time;
    ASSERT_EQ(Status().GetTimeFormatA(time), EB_ERR_SUCCESS);
    EXPECT_EQ(time.format, CLumoStatus::TIMEFMT_24_HOUR);
    EXPECT_EQ(time.separator, '.');
    // The command file was applied, not kept.
    EXPECT_FALSE(std::filesystem::exists(harness_->Flash() / "__CMDFILE"));
}

TEST_F(LinkSettingsTest, TheTitleListNamesTheEditionsAndTheirMarkups) {
    // Novel.lx is an edition and Novel.lh sits beside it. The list must mark LH as yes for that
    // companion file and LA as no, since no Novel.la was written.
    lumotest::WriteFile(
        harness_->Flash() / "Novel.lx",
        lumotest::MakeEdition("Title=Novel\r\nAuthor=A. Writer\r\nurl=ebook:novel\r\n"));
    lumotest::WriteFile(harness_->Flash() / "Novel.lh", lumotest::Bytes("highlights"));
    // The title list is fetched over the link into the local folder and parsed there, not read
    // from the flash folder.
    const auto local = folder_.Path() / "__TITLES";
    ASSERT_EQ(harness_->Fetch("__TITLES", local), EB_ERR_SUCCESS);

    const test::TitleListReader list(lumotest::ReadBytes(local));
    EXPECT_EQ(list.Value("TITLECOUNT"), "1");
    EXPECT_EQ(list.Field(0, "filename"), "Novel.lx");
    EXPECT_EQ(list.Field(0, "author"), "A. Writer");
    EXPECT_EQ(list.Field(0, "LH"), "yes");
    EXPECT_EQ(list.Field(0, "LA"), "no");
}

TEST_F(LinkSettingsTest, FormattingWithTheReadersIdentifierEmptiesTheFlash) {
    lumotest::WriteFile(harness_->Flash() / "Novel.lx", lumotest::MakeEdition("Title=Novel\r\n"));
    Commands().ReOpen();
    // The command file is closed and sent by a direct TransferFile named __CMDFILE instead of
    // SendCmdFile. The test then expects the flash to be empty, so the edition written above must
    // be gone too.
    Commands().InitDir("RDR-0042");
    Commands().Close();
    CLumoConnectTransfer transfer(Commands().GetPath(), "__CMDFILE", PPP_CONN_XFER_DIR_SEND, 1,
                                  LUMO_FILE_TYPE_DEFAULT, 0);
    ASSERT_EQ(harness_->Host().TransferFile(&transfer), EB_ERR_SUCCESS);
    EXPECT_TRUE(std::filesystem::is_empty(harness_->Flash()));
    EXPECT_EQ(harness_->Reader().Settings().lastError, 0);
}

TEST_F(LinkSettingsTest, AResetReaderIsLostForAWhileAndThenFoundAgain) {
    Commands().ReOpen();
    Commands().Reset();
    ASSERT_EQ(Commands().SendCmdFile(), EB_ERR_SUCCESS);
    // Both waits must succeed in order: the link first loses the reader, then finds it again. The
    // speed is negotiated once at connect and at least once more after the restart, hence the
    // count of two or more.
    EXPECT_TRUE(harness_->Host().WaitForState(EB_ERR_STATUS_NOT_CONNECTED, 10s));
    EXPECT_TRUE(harness_->Host().WaitForState(EB_ERR_STATUS_CONNECTED, 15s));
    EXPECT_GE(harness_->Reader().Session().packets[lumolink::LUMI_NEGOTIATE_BAUD], 2u);
}

}  // namespace
}  // namespace lumosim
