// The facade over a scripted reader: result codes, callbacks, the status file fetch and cache,
// sending the command file, and the link log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>

#include "EngineFixture.h"
#include "lumolink/LinkLog.h"
#include "lumolink/LumoConnect.h"
#include "testing/TempFolder.h"
#include "testing/TestFiles.h"

// Wraps CLumoConnect::ConvertPppToEb in one static call, so the conversion table test below can
// check each PPP_CONN_ERR value directly.
class CLumoConnectTestAccess {
public:
    static EB_ERR_STATUS Convert(PPP_CONN_ERR error) { return CLumoConnect::ConvertPppToEb(error); }
};

namespace lumolink::test {
namespace {

using lumotest::PatternBytes;

using ::testing::HasSubstr;

// Records the facade's callbacks; both fields are atomic because the test thread polls them, as
// WaitUntil does, while the facade's callbacks write them.
class RecordingConnect : public CLumoConnect {
public:
    using CLumoConnect::CLumoConnect;
    std::atomic<int> progressCalls{0};
    std::atomic<EB_ERR_STATUS> lastState{EB_ERR_SUCCESS};

protected:
    void OnConnect(EB_ERR_STATUS state) override { lastState = state; }
    void OnProgress(CLumoConnectTransfer*) override { ++progressCalls; }
};

// Checks code names, then the PPP-to-EB table: several PPP values share one EB code (2 and 5 give
// CANT_ACCESS_PORT, 8 and 17 give TIMEOUT), and 0, 18 and 99 all fall through to GENERAL_ERROR.
TEST(ResultCodes, NamesAndConversion) {
    EXPECT_STREQ(CLumoConnect::GetEbErrMsg(EB_ERR_TIMEOUT), "EB_ERR_TIMEOUT");
    // The raw value 6 is cast rather than named, so the name is looked up by value alone.
    EXPECT_STREQ(CLumoConnect::GetEbErrMsg(static_cast<EB_ERR_STATUS>(6)),
                 "EB_ERR_LX_STATUS_FILE_RETRIEVE_FAILED");
    EXPECT_STREQ(CLumoConnect::GetEbErrMsg(EB_ERR_EOF_ON_SEND), "EB_ERR_EOF_ON_SEND");
    const std::pair<int, EB_ERR_STATUS> table[] = {
        {0, EB_ERR_GENERAL_ERROR},
        {1, EB_ERR_SUCCESS},
        {2, EB_ERR_CANT_ACCESS_PORT},
        {5, EB_ERR_CANT_ACCESS_PORT},
        {6, EB_ERR_PROTOCOL},
        {7, EB_ERR_PROTOCOL},
        {8, EB_ERR_TIMEOUT},
        {9, EB_ERR_CANT_ACCESS_REMOTE_FILE},
        {10, EB_ERR_CANT_ACCESS_LOCAL_FILE},
        {11, EB_ERR_CANT_ACCESS_REMOTE_FILE},
        {12, EB_ERR_EOF_ON_SEND},
        {13, EB_ERR_OPERATION_CANCELLED},
        {14, EB_ERR_STATUS_NOT_CONNECTED},
        {15, EB_ERR_STATUS_CONNECTED},
        {16, EB_ERR_STATUS_CONNECTED_BUSY},
        {17, EB_ERR_TIMEOUT},
        {18, EB_ERR_GENERAL_ERROR},
        {99, EB_ERR_GENERAL_ERROR},
    };
    for (const auto& [ppp, eb] : table) {
        // Streaming ppp after the check names the failing row, since every row shares one
        // assertion.
        EXPECT_EQ(CLumoConnectTestAccess::Convert(static_cast<PPP_CONN_ERR>(ppp)), eb) << ppp;
    }
}

// With no link at all, state and connection queries report no port, Connect with a null path is
// refused with the same code, and the status getter answers busy instead of trying a fetch.
TEST(Facade, BeforeConnectingThePortIsNotAccessible) {
    CLumoConnectFinal<CLumoConnect> facade;
    EXPECT_EQ(facade.GetEbConnectState(), EB_ERR_CANT_ACCESS_PORT);
    EXPECT_EQ(facade.IsConnected(), 0);
    EXPECT_EQ(facade.Connect(nullptr, BAUD_BITS_ALL), EB_ERR_CANT_ACCESS_PORT);
    long number = 0;
    EXPECT_EQ(facade.GetStatus()->GetFlashFree(number), EB_ERR_STATUS_CONNECTED_BUSY);
    char id[40];
    EXPECT_EQ(facade.GetVersionAndRemoteId(id, 40), EB_ERR_CANT_ACCESS_PORT);
}

// Each test starts on an open link: SetUp calls Connect first, because AnswerConnect waits for the
// host's first check frame, then waits until OnConnect has reported CONNECTED.
class FacadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(facade.Connect(reader.DevicePath().c_str(), BAUD_BITS_ALL), EB_ERR_SUCCESS);
        ASSERT_TRUE(reader.AnswerConnect());
        ASSERT_TRUE(WaitUntil([&] { return facade.lastState == EB_ERR_STATUS_CONNECTED; }));
    }

    // Serves one file that the host opens for reading.
    void ServeFile(const std::string& name, const std::string& text) {
        // Plays the reader's side of one read: open, handle, read, close, then one check frame;
        // the open's data ends in one terminating byte, which end() - 1 leaves out of the name
        // comparison.
        auto open = reader.Expect(LUMI_FOPEN_ALT);
        ASSERT_TRUE(open);
        ASSERT_EQ(std::string(open->data.begin(), open->data.end() - 1), name);
        // HandleData carries the file's size, so the host reads exactly text.size() bytes.
        reader.Send(LUMI_FHANDLE, 0, 5, HandleData(static_cast<uint32_t>(text.size())));
        auto read = reader.Expect(LUMI_FREAD);
        ASSERT_TRUE(read);
        // The payload is one byte longer than the text because its first byte echoes the read
        // request's sequence; a 10-byte text gives an 11-byte payload.
        Bytes data(text.size() + 1);
        data[0] = read->sequence;
        std::copy(text.begin(), text.end(), data.begin() + 1);
        reader.Send(LUMI_READ_DATA, 0, 0, data);
        ASSERT_TRUE(reader.Expect(LUMI_FCLOSE));
        reader.Send(LUMI_FCLOSE_ACK, 0, 0);
        // answerChecks is false so the check is consumed here and answered exactly once, by the
        // next line.
        ASSERT_TRUE(reader.Expect(LUMI_CHECK, 5000, false));
        reader.SendCheckData();
    }

    // Declared before facade, so facade is destroyed first, while the pseudo-terminal is still
    // open.
    ScriptedReader reader;
    CLumoConnectFinal<RecordingConnect> facade;
};

// GetStatus blocks until the file is served, so each fetch runs on another thread while ServeFile
// plays the reader on this one.
TEST_F(FacadeTest, StatusIsFetchedOnceUntilTheCacheIsFlushed) {
    auto first = std::async(std::launch::async, [&] {
        tPI_STRING id;
        facade.GetStatus()->GetDeviceID(id);
        return id.str();
    });
    // One fetch carries both keys; the flash value read next comes from this same file.
    ServeFile("__STATUS", "DEVICEID=\"READER0001\"\r\nFLASHFREE=\"4096\"\r\n");
    EXPECT_EQ(first.get(), "READER0001");
    long flash = 0;
    // No reader script runs here, so success can only come from the cached file.
    EXPECT_EQ(facade.GetStatus()->GetFlashFree(flash), EB_ERR_SUCCESS);  // from the cache
    EXPECT_EQ(flash, 4096);
    // The fetch has context 0: the last error follows it, OnProgress is not called.
    EXPECT_EQ(facade.progressCalls, 0);
    EXPECT_EQ(facade.GetLastEbError(), EB_ERR_SUCCESS);

    facade.GetStatus()->FlushStatusCache();
    ASSERT_TRUE(WaitUntil([&] { return facade.GetEbConnectState() == EB_ERR_STATUS_CONNECTED; }));
    auto second = std::async(std::launch::async, [&] {
        long value = 0;
        const EB_ERR_STATUS result = facade.GetStatus()->GetFlashFree(value);
        return std::make_pair(result, value);
    });
    // This file holds only FLASHFREE with value 1, so reading 1 proves the cache was refetched
    // rather than reused.
    ServeFile("__STATUS", "FLASHFREE=\"1\"\r\n");
    EXPECT_EQ(second.get(), std::make_pair(EB_ERR_SUCCESS, 1L));
}

// The reader answers the open with a zero handle and parameter, so the fetch fails: the getter
// returns the retrieve failure, leaves the -1 in value untouched, and the last error becomes
// CANT_ACCESS_REMOTE_FILE.
TEST_F(FacadeTest, RefusedStatusFileIsReportedAndNotCached) {
    auto fetch = std::async(std::launch::async, [&] {
        long value = -1;
        const EB_ERR_STATUS result = facade.GetStatus()->GetLastErr(value);
        return std::make_pair(result, value);
    });
    ASSERT_TRUE(reader.Expect(LUMI_FOPEN_ALT));
    reader.Send(LUMI_FHANDLE, 0, 0, HandleData(0));
    const auto [result, value] = fetch.get();
    EXPECT_EQ(result, EB_ERR_LX_STATUS_FILE_RETRIEVE_FAILED);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(facade.GetLastEbError(), EB_ERR_CANT_ACCESS_REMOTE_FILE);
}

// Two transfers: the command file, sent with context 0, raises no progress, while a transfer built
// with context 1 reports once even though it fails at the create step.
TEST_F(FacadeTest, SendsTheCommandFileWithItsFillerAndReportsProgressForNonZeroContexts) {
    CLumoCmd* cmds = facade.GetCmds();
    cmds->ReOpen();
    cmds->SetTimeZone(2);
    auto sent = std::async(std::launch::async, [&] { return cmds->SendCmdFile(); });
    auto create = reader.Expect(LUMI_FCREATE);
    ASSERT_TRUE(create);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(create->data.data())), "__CMDFILE");
    reader.Send(LUMI_FHANDLE, 0, 30, Bytes(8, 0));
    auto write = reader.Expect(LUMI_FWRITE);
    ASSERT_TRUE(write);
    // The file holds the header line, the time zone command, then 128 spaces of filler and a final
    // CRLF.
    EXPECT_EQ(std::string(write->data.begin(), write->data.end()),
              "CMD!\r\nSETTZONE 2\r\n" + std::string(128, ' ') + "\r\n");
    // AckFor ties the acknowledgement to the write's sequence.
    reader.Send(LUMI_FWRITE_ACK, 0, 0, AckFor(write->sequence));
    ASSERT_TRUE(reader.Expect(LUMI_FCLOSE));
    reader.Send(LUMI_FCLOSE_ACK, 0, 0);
    EXPECT_EQ(sent.get(), EB_ERR_SUCCESS);
    EXPECT_EQ(facade.progressCalls, 0);

    lumotest::TempFolder folder;
    const std::string path = folder.Write("t.lx", PatternBytes(10));
    CLumoConnectTransfer transfer(path.c_str(), "t.lx", PPP_CONN_XFER_DIR_SEND, 1,
                                  LUMO_FILE_TYPE_DEFAULT, 0xF000BAAD);
    auto result = std::async(std::launch::async, [&] { return facade.TransferFile(&transfer); });
    // answerChecks is true so keep-alive checks arriving during the wait are answered rather than
    // left to stall the link.
    ASSERT_TRUE(reader.Expect(LUMI_FCREATE, 5000, true));
    reader.Send(LUMI_FHANDLE, 0, 0, Bytes(8, 0));
    EXPECT_EQ(result.get(), EB_ERR_CANT_ACCESS_REMOTE_FILE);
    EXPECT_EQ(facade.progressCalls, 1);  // the final report
    EXPECT_EQ(facade.GetLastEbError(), EB_ERR_CANT_ACCESS_REMOTE_FILE);
}

// The log was once opened with truncation and through symbolic links: a chosen file's content
// was gone at the next start.
TEST(LinkLog, AppendsToItsFileAndNeverOpensAnythingButAPlainFile) {
    // Opening the same plain file twice appends both lines after its original content; a symbolic
    // link and a directory are both refused, and the link's target keeps its text.
    lumotest::TempFolder folder;
    const std::string chosen = folder.Write("notes.txt", "the user's notes\n");
    const std::string target = folder.Write("target.txt", "kept\n");
    std::filesystem::create_symlink(target, folder / "link.log");
    std::filesystem::create_directory(folder / "folder");
    {
        LinkLog log;
        ASSERT_TRUE(log.OpenFile(chosen));
        log.Printf("a line\n");
    }
    {
        LinkLog log;
        ASSERT_TRUE(log.OpenFile(chosen));
        log.Printf("another line\n");
    }
    const std::string written = lumotest::ReadFile(chosen);
    // 17 is the length of the original notes line, so those bytes are still at the start.
    EXPECT_EQ(written.substr(0, 17), "the user's notes\n");
    // Each logged line ends a bracketed stamp with "]:" before the text.
    EXPECT_THAT(written, HasSubstr("]:a line\n"));
    EXPECT_THAT(written, HasSubstr("]:another line\n"));
    for (const char* refused : {"link.log", "folder"}) {
        LinkLog log;
        EXPECT_FALSE(log.OpenFile(folder / refused)) << refused;
        EXPECT_FALSE(log.FileOpen());
    }
    EXPECT_EQ(lumotest::ReadFile(target), "kept\n");
}

// A log named on a named pipe once held its open, and the caller with it, until something read
// the pipe: lumoctl never ended, and the window never showed.
TEST(LinkLog, ANamedPipeOrADeviceIsRefusedAtOnce) {
    // Each open is tried on another thread with a five-second limit, so an open that blocks
    // becomes one failure instead of a hung test.
    lumotest::TempFolder folder;
    const std::string pipe = folder / "pipe.log";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& refused : {pipe, std::string("/dev/null")}) {
        SCOPED_TRACE(refused);
        CLumoConnectFinal<CLumoConnect> facade;
        auto enabled =
            std::async(std::launch::async, [&] { return facade.EnableLogging(refused.c_str()); });
        if (enabled.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "the log's open waits";
            // A reader of the pipe lets the open go on, so that the test can end.
            const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
            enabled.wait();
            ::close(reader);
        }
        EXPECT_NE(enabled.get(), EB_ERR_SUCCESS);
    }
    // A reader on the pipe does not make it a file to log into either.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    LinkLog log;
    EXPECT_FALSE(log.OpenFile(pipe));
    EXPECT_FALSE(log.FileOpen());
    ::close(reader);
}

// The reason a log cannot be opened is found on the link's thread; the caller gets it too, so
// that the user is told why. Something other than a plain file has no system's reason.
TEST(LinkLog, TheReasonALogCannotBeOpenedReachesTheCaller) {
    // Missing directory gives ENOENT, a path under a regular file gives ENOTDIR, and the pipe
    // gives 0; the last ENOENT, after the pipe's 0, shows each call replaces the reason instead of
    // keeping an older one.
    lumotest::TempFolder folder;
    const std::string pipe = folder / "pipe.log";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string notes = folder.Write("notes.txt", "the user's notes\n");
    const struct {
        std::string path;
        int error;
    } cases[] = {{folder / "missing/link.log", ENOENT},
                 {notes + "/link.log", ENOTDIR},
                 {pipe, 0},
                 {folder / "missing/again.log", ENOENT}};
    CLumoConnectFinal<CLumoConnect> facade;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_NE(facade.EnableLogging(c.path.c_str()), EB_ERR_SUCCESS);
        EXPECT_EQ(facade.LinkLogOpenError(), c.error);
    }
}

// Logging is enabled before Connect, so the handshake frames are logged too.
TEST(LinkLog, WritesTimeStampedLinesAndHexDumpsOfEveryFrame) {
    lumotest::TempFolder folder;
    const std::string logPath = (folder / "link.log");
    {
        ScriptedReader reader;
        CLumoConnectFinal<CLumoConnect> facade;
        ASSERT_EQ(facade.EnableLogging(logPath.c_str()), EB_ERR_SUCCESS);
        ASSERT_EQ(facade.Connect(reader.DevicePath().c_str(), BAUD_BITS_ALL), EB_ERR_SUCCESS);
        ASSERT_TRUE(reader.AnswerConnect());
        ASSERT_TRUE(
            WaitUntil([&] { return facade.GetEbConnectState() == EB_ERR_STATUS_CONNECTED; }));
        // The buffer fills, the next byte is lost and the last four are tossed, giving "RX CHARS
        // TOSSED: 4" below.
        reader.SendRaw(Bytes(kLinkBufferSize + 5, 'j'));  // overflows: the last 4 are tossed
        reader.SendCheckData();
        ASSERT_TRUE(reader.Expect(LUMI_CHECK, 5000, false));
        // Disabled inside the block, so the disable line is logged before the facade is destroyed.
        ASSERT_EQ(facade.DisableLogging(), EB_ERR_SUCCESS);
    }
    // Read only after the block, once the facade and reader are both gone.
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    // The opening line is the log's first, with a zero stamp.
    EXPECT_TRUE(
        std::regex_search(log, std::regex(R"(^\[    0\]:Log File Opened At Tick Count:\d+\n)")));
    EXPECT_THAT(log, HasSubstr("]:====>SEND:LUMI_CHECK\n"));
    // The time since the last logged frame depends on how busy the machine is.
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(\]:TX \[ 19\]\( *\d+\):7EFF7D2380837D207D207D207D257D207C767E       )"
                        R"(~\.\}#\.\.\} \} \} \}\.\} \|v~\n)")));
    EXPECT_THAT(log, HasSubstr("]:<=====RECV:LUMI_CHECK_DATA\n"));
    EXPECT_THAT(log, HasSubstr("]:State = LUMS_OPENING\n"));
    EXPECT_THAT(log, HasSubstr("]:RX CHARS TOSSED: 4\n"));
    // A frame longer than 32 bytes starts its dump on a line of its own, 32 bytes a row.
    EXPECT_TRUE(std::regex_search(
        log,
        std::regex(
            R"(\]:RX \[49\]\(\d+\):\n8083070[0-9A-F]{57}       .{32}\n[0-9A-F]{34}       .{17}\n)")));
    EXPECT_THAT(log, HasSubstr("]:processing disable logging command\n"));
}

}  // namespace
}  // namespace lumolink::test
