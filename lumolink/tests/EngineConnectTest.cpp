// Connecting, speed negotiation, keep-alive, losing the reader and disconnecting, over a
// pseudo-terminal with a scripted reader.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "EngineFixture.h"
#include "testing/TempFolder.h"

namespace lumolink::test {
namespace {

using ::testing::ElementsAre;

TEST_F(EngineTest, ConnectNegotiatesTheFastestOfferedSpeed) {
    // BAUD_BITS_ALL offers every link speed in the negotiation packet, which is echoed below as
    // its parameter.
    ASSERT_EQ(engine->Connect(reader.DevicePath().c_str(), BAUD_BITS_ALL), PPP_CONN_ERR_SUCCESS);
    auto check = reader.Expect(LUMI_CHECK, 5000, false);
    ASSERT_TRUE(check);
    const Bytes checkFrame = {0x7E, 0xFF, 0x7D, 0x23, 0x80, 0x83, 0x7D, 0x20, 0x7D, 0x20,
                              0x7D, 0x20, 0x7D, 0x25, 0x7D, 0x20, 0x7C, 0x76, 0x7E};
    EXPECT_EQ(check->frame, checkFrame);  // the first packet of a fresh engine has sequence 0
    reader.SendCheckData();
    auto baud = reader.Expect(LUMI_NEGOTIATE_BAUD, 5000, false);
    ASSERT_TRUE(baud);
    EXPECT_EQ(baud->parameter, BAUD_BITS_ALL);
    reader.Send(LUMI_BAUD_ACK, 0, 0x18);
    // After the speed acknowledgement the engine sends a new check, and the test waits for
    // CONNECTED without answering it.
    ASSERT_TRUE(reader.Expect(LUMI_CHECK, 5000, false));
    ASSERT_TRUE(WaitUntil([&] { return engine->GetConnState() == PPP_CONN_ERR_CONNECTED; }));
    EXPECT_EQ(engine->GetSpeed(), 115200);
    // The reported states run from CANT_ACCESS_PORT through NOT_CONNECTED to CONNECTED, in that
    // order and with no repeats.
    EXPECT_THAT(States(), ElementsAre(PPP_CONN_ERR_CANT_ACCESS_PORT, PPP_CONN_ERR_NOT_CONNECTED,
                                      PPP_CONN_ERR_CONNECTED));

    // A 41-byte buffer with a limit of 40 keeps a terminating zero after the identity.
    char identity[41] = {};
    EXPECT_EQ(engine->GetRemoteId(identity, 40), PPP_CONN_ERR_SUCCESS);
    EXPECT_STREQ(identity, kReaderIdentity);
}

TEST_F(EngineTest, PortIsRawEightBitsWithoutFlowControlAtTheNegotiatedSpeed) {
    // A line left by another program with software flow control both ways and line editing.
    termios used = reader.LineSettings();
    used.c_iflag |= IXON | IXOFF | IXANY | ICRNL | ISTRIP;
    used.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    used.c_oflag |= OPOST;
    used.c_cflag |= CSTOPB | PARENB | CRTSCTS;
    reader.SetLineSettings(used);
    ConnectAndOpen(BAUD_BITS_115200);
    const termios line = reader.LineSettings();
    // Nothing of the tty's line discipline may touch frame bytes.
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(line.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | IXANY | ISTRIP), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    // Masking the size, parity, stop-bit and RTS/CTS bits must leave CS8 alone: eight data bits,
    // no parity, one stop bit and no hardware flow control.
    EXPECT_EQ(line.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
    // CLOCAL ignores the modem lines and CREAD enables the receiver; both must be set.
    EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200));
}

TEST_F(EngineTest, SpeedBitWithoutASpeedKeepsTheProbeSpeed) {
    // As the test name says, 0x80 offers no speed of its own, yet the link still opens and stays
    // at 57600.
    ConnectAndOpen(0x80);
    EXPECT_EQ(engine->GetSpeed(), 57600);
    EXPECT_EQ(engine->GetLinkState(), LUMS_OPEN);
}

TEST_F(EngineTest, MissingPortFailsAndStaysInInit) {
    EXPECT_EQ(engine->Connect("/dev/lumolink-no-such-port", BAUD_BITS_ALL),
              PPP_CONN_ERR_CANT_ACCESS_PORT);
    EXPECT_EQ(engine->GetLinkState(), LUMS_INIT);
    // The errno of the failed open is kept, and no state is reported because the link never left
    // LUMS_INIT.
    EXPECT_EQ(engine->GetLastOsError(), static_cast<unsigned long>(ENOENT));
    EXPECT_TRUE(States().empty());
}

TEST_F(EngineTest, PortHeldByAnotherProgramIsRefused) {
    // Takes the exclusive flock that another program holding the port would have, so Connect's own
    // lock attempt fails.
    const int holder = open(reader.DevicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(engine->Connect(reader.DevicePath().c_str(), BAUD_BITS_ALL),
              PPP_CONN_ERR_CANT_ACCESS_PORT);
    EXPECT_EQ(engine->GetLinkState(), LUMS_INIT);
    close(holder);
}

TEST_F(EngineTest, UnansweredChecksAreRepeatedIdenticallyThenTheLinkProbesAgain) {
    ASSERT_EQ(engine->Connect(reader.DevicePath().c_str(), BAUD_BITS_ALL), PPP_CONN_ERR_SUCCESS);
    std::vector<HostPacket> checks;
    std::vector<Clock::time_point> times;
    // The checks are read without being answered, so the engine's retries and its fall back to a
    // fresh probe can be seen.
    for (int i = 0; i < 4; ++i) {
        auto check = reader.Expect(LUMI_CHECK, 3000, false);
        ASSERT_TRUE(check);
        checks.push_back(*check);
        times.push_back(Clock::now());
    }
    // Three sends of one frame about 300 ms apart, then a new check from LUMS_CLOSED.
    EXPECT_EQ(checks[1].frame, checks[0].frame);
    EXPECT_EQ(checks[2].frame, checks[0].frame);
    EXPECT_NE(checks[3].sequence, checks[0].sequence);
    // At least 200 ms between the first two sends and at most 1500 ms across three leave room for
    // scheduling around the roughly 300 ms retry interval.
    EXPECT_GE(MsBetween(times[0], times[1]), 200);
    EXPECT_LE(MsBetween(times[0], times[2]), 1500);
    ASSERT_TRUE(WaitUntil([&] { return engine->GetLinkState() == LUMS_CLOSED; }));
    EXPECT_THAT(States(), ElementsAre(PPP_CONN_ERR_CANT_ACCESS_PORT, PPP_CONN_ERR_NOT_CONNECTED));

    CPPPTransfer transfer("/tmp/x", "X", PPP_CONN_XFER_DIR_SEND, 0, LUMO_FILE_TYPE_DEFAULT, 1);
    // A transfer asked for while the link is closed is refused at once with NOT_CONNECTED.
    EXPECT_EQ(engine->TransferFile(&transfer), PPP_CONN_ERR_NOT_CONNECTED);

    // The reader answering again brings a new speed negotiation.
    reader.SendCheckData();
    ASSERT_TRUE(reader.Expect(LUMI_NEGOTIATE_BAUD, 3000, false));
}

TEST_F(EngineTest, KeepAliveRepeatsTheCheckWhileTheReaderAnswers) {
    ConnectAndOpen();
    auto first = reader.Expect(LUMI_CHECK, 5000, false);
    ASSERT_TRUE(first);
    const auto sent = Clock::now();
    reader.SendCheckData();
    auto again = reader.Expect(LUMI_CHECK, 5000, false);
    ASSERT_TRUE(again);
    // The keep-alive after an answered check comes at least 1.5 s later and is the same frame byte
    // for byte, sequence included.
    EXPECT_GE(MsBetween(sent, Clock::now()), 1500);
    EXPECT_EQ(again->frame, first->frame);
    reader.SendCheckData();
    EXPECT_EQ(engine->GetLinkState(), LUMS_OPEN);
}

TEST_F(EngineTest, SecondConnectOnlyReplacesTheStoredSettings) {
    ConnectAndOpen();
    // While the link is open, another Connect returns success and leaves the open link untouched.
    EXPECT_EQ(engine->Connect("/dev/lumolink-other", BAUD_BITS_9600), PPP_CONN_ERR_SUCCESS);
    EXPECT_EQ(engine->GetLinkState(), LUMS_OPEN);
}

TEST_F(EngineTest, DisconnectSendsTheProbeSpeedAndClosesThePort) {
    ConnectAndOpen();
    const auto started = Clock::now();
    // Disconnect runs on another thread so that the test can read the negotiation packet it sends
    // while the call is still under way.
    auto disconnect = std::async(std::launch::async, [&] { return engine->Disconnect(); });
    auto baud = reader.Expect(LUMI_NEGOTIATE_BAUD, 5000, true);
    ASSERT_TRUE(baud);
    // The reader is told to go back to 57600, the speed a fresh connection probes at.
    EXPECT_EQ(baud->parameter, BAUD_BITS_57600);
    EXPECT_EQ(disconnect.get(), PPP_CONN_ERR_SUCCESS);
    // Disconnect takes at least 600 ms and then leaves the link in LUMS_INIT, with
    // CANT_ACCESS_PORT as the last state reported and nothing more sent for 2.5 s.
    EXPECT_GE(MsBetween(started, Clock::now()), 600);
    EXPECT_EQ(engine->GetLinkState(), LUMS_INIT);
    EXPECT_EQ(States().back(), PPP_CONN_ERR_CANT_ACCESS_PORT);
    EXPECT_TRUE(reader.Quiet(2500));
}

TEST_F(EngineTest, ADisconnectedLinkSendsNothingWhenDisconnectedAgain) {
    lumotest::TempFolder folder;
    ConnectAndOpen();
    auto first = std::async(std::launch::async, [&] { return engine->Disconnect(); });
    ASSERT_TRUE(reader.Expect(LUMI_NEGOTIATE_BAUD, 5000, true));
    ASSERT_EQ(first.get(), PPP_CONN_ERR_SUCCESS);
    // Logging starts only after the first disconnect, so any SEND line in the log could only come
    // from the second one.
    const std::string logPath = folder / "link.log";
    ASSERT_EQ(engine->EnableLogging(logPath.c_str()), PPP_CONN_ERR_SUCCESS);

    EXPECT_EQ(engine->Disconnect(), PPP_CONN_ERR_SUCCESS);
    EXPECT_EQ(engine->GetLinkState(), LUMS_INIT);
    EXPECT_TRUE(reader.Quiet(1000));
    engine->DisableLogging();
    EXPECT_EQ(lumotest::ReadFile(logPath).find("SEND"), std::string::npos);
}

TEST_F(EngineTest, ReaderThatOnlyAnswersNackEndsInTimeout) {
    ConnectAndOpen();
    for (int i = 0; i < 3; ++i) {
        auto check = reader.Expect(LUMI_CHECK, 5000, false);
        ASSERT_TRUE(check);
        // Every check is answered with NACK; after three of them the link must reach LUMS_CLOSED
        // within 3 s.
        reader.Send(LUMI_NACK, 0, 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return engine->GetLinkState() == LUMS_CLOSED; }, 3000));
}

// A reader that gives a shorter identity than the one before: the link calls it anew, and what
// is left of the longer identity is zeros.
TEST_F(EngineTest, ShortIdentityIsPaddedWithZerosNotLeftovers) {
    ConnectAndOpen();
    ASSERT_TRUE(reader.Expect(LUMI_CHECK, 5000, false));
    // "002" is not the identity the connection was opened with, so the link starts over with a new
    // check before it negotiates the speed.
    reader.Send(LUMI_CHECK_DATA, 0, 0, {'0', '0', '2'});
    ASSERT_TRUE(reader.Expect(LUMI_CHECK, 5000, false));
    reader.Send(LUMI_CHECK_DATA, 0, 0, {'0', '0', '2'});
    ASSERT_TRUE(reader.Expect(LUMI_NEGOTIATE_BAUD, 5000, false));
    reader.Send(LUMI_BAUD_ACK, 0, BAUD_BITS_57600);
    ASSERT_TRUE(WaitUntil([&] {
        char identity[41] = {};
        engine->GetRemoteId(identity, 40);
        return std::strcmp(identity, "002") == 0;
    }));
    char identity[41];
    // Fills the buffer with 'x' so that any byte GetRemoteId leaves alone would show; bytes 3 to
    // 39 must all be zero.
    std::memset(identity, 'x', sizeof identity);
    engine->GetRemoteId(identity, 40);
    EXPECT_TRUE(std::all_of(identity + 3, identity + 40, [](char c) { return c == 0; }));
}

TEST_F(EngineTest, BusyStatusResponseWithoutItsByteIsHarmless) {
    ConnectAndOpen();
    // The two-byte status response lacks the byte the busy state is read from and changes nothing;
    // the five-byte one ending in 1 then puts the link in LUMS_BUSY.
    reader.Send(LUMI_STATUS_RESP, 0, 0, {0, 0});
    reader.Send(LUMI_STATUS_RESP, 0, 0, {0, 0, 0, 0, 1});
    ASSERT_TRUE(WaitUntil([&] { return engine->GetLinkState() == LUMS_BUSY; }));
    // In LUMS_BUSY the link keeps sending checks, and an answer brings it back to LUMS_OPEN.
    ASSERT_TRUE(reader.Expect(LUMI_CHECK, 5000, false));
    reader.SendCheckData();
    ASSERT_TRUE(WaitUntil([&] { return engine->GetLinkState() == LUMS_OPEN; }));
}

TEST_F(EngineTest, LostAdapterIsReopenedByNameWhenItReturns) {
    lumotest::TempFolder folder;
    // Connects through a symbolic link so that the name can later point at a different
    // pseudo-terminal.
    const std::string link = (folder / "port");
    std::filesystem::create_symlink(reader.DevicePath(), link);
    ASSERT_EQ(engine->Connect(link.c_str(), BAUD_BITS_ALL), PPP_CONN_ERR_SUCCESS);
    ASSERT_TRUE(reader.AnswerConnect());
    ASSERT_TRUE(WaitUntil([&] { return engine->GetConnState() == PPP_CONN_ERR_CONNECTED; }));

    reader.Hangup();
    // The lost terminal's number may go to another program's pseudo-terminal at once, so the
    // name leads nowhere until the replacement is there.
    std::filesystem::remove(link);
    ASSERT_TRUE(WaitUntil([&] { return engine->GetLinkState() == LUMS_CLOSED; }, 10000));
    // The replacement appears only after the link has reached LUMS_CLOSED; the engine opens it by
    // the stored name and runs the check, speed and check exchange again.
    ScriptedReader replacement;
    std::filesystem::create_symlink(replacement.DevicePath(), link);
    ASSERT_TRUE(replacement.Expect(LUMI_CHECK, 5000, false));
    replacement.SendCheckData();
    ASSERT_TRUE(replacement.Expect(LUMI_NEGOTIATE_BAUD, 5000, false));
    replacement.Send(LUMI_BAUD_ACK, 0, BAUD_BITS_57600);
    ASSERT_TRUE(replacement.Expect(LUMI_CHECK, 5000, false));
    replacement.SendCheckData();
    EXPECT_TRUE(WaitUntil([&] { return engine->GetConnState() == PPP_CONN_ERR_CONNECTED; }));
}

// A reader swapped for another in a cradle that stays plugged in: the other one answers the
// keep-alive. Nothing the link knew of the first reader may pass for the second: it is called
// and its speed agreed anew, which makes a new connection with its own identity.
TEST_F(EngineTest, AnotherReaderAnsweringTheKeepAliveIsANewConnection) {
    ConnectAndOpen(BAUD_BITS_57600);
    const std::size_t statesBefore = States().size();
    ASSERT_TRUE(reader.Expect(LUMI_CHECK, 5000, false));
    // A different identity in answer to the keep-alive closes the link within a second.
    reader.SendCheckData("001.061-RM-024-R/READER0002");
    // At once, not after the keep-alives went unanswered.
    ASSERT_TRUE(WaitUntil([&] { return engine->GetLinkState() == LUMS_CLOSED; }, 1000));
    char identity[41] = {};
    // Once the link is closed, the first reader's identity can no longer be read.
    EXPECT_NE(engine->GetRemoteId(identity, 40), PPP_CONN_ERR_SUCCESS);

    ASSERT_TRUE(reader.Expect(LUMI_CHECK, 5000, false));
    reader.SendCheckData("001.061-RM-024-R/READER0002");
    ASSERT_TRUE(reader.Expect(LUMI_NEGOTIATE_BAUD, 5000, false));
    reader.Send(LUMI_BAUD_ACK, 0, BAUD_BITS_57600);
    ASSERT_TRUE(WaitUntil([&] { return engine->GetConnState() == PPP_CONN_ERR_CONNECTED; }));
    EXPECT_EQ(engine->GetRemoteId(identity, 40), PPP_CONN_ERR_SUCCESS);
    EXPECT_STREQ(identity, "001.061-RM-024-R/READER0002");
    // Counted from before the swap, the reports are NOT_CONNECTED twice and then CONNECTED.
    const std::vector<PPP_CONN_ERR> reported = States();
    EXPECT_THAT(std::vector(reported.begin() + static_cast<long>(statesBefore), reported.end()),
                ElementsAre(PPP_CONN_ERR_NOT_CONNECTED, PPP_CONN_ERR_NOT_CONNECTED,
                            PPP_CONN_ERR_CONNECTED));

    // The same reader answering again is no news.
    ASSERT_TRUE(reader.Expect(LUMI_CHECK, 5000, false));
    // Repeating the identity that is now stored keeps the link in LUMS_OPEN with no new
    // negotiation.
    reader.SendCheckData("001.061-RM-024-R/READER0002");
    ASSERT_TRUE(reader.Expect(LUMI_CHECK, 5000, false));
    EXPECT_EQ(engine->GetLinkState(), LUMS_OPEN);
}

// The reader's port goes (its adapter unplugged) and comes back within a second, before a
// keep-alive went unanswered: whatever answers then is called and its speed agreed anew.
TEST_F(EngineTest, APortLostAndBackAtOnceIsANewConnection) {
    lumotest::TempFolder folder;
    const std::string link = (folder / "port");
    std::filesystem::create_symlink(reader.DevicePath(), link);
    ASSERT_EQ(engine->Connect(link.c_str(), BAUD_BITS_ALL), PPP_CONN_ERR_SUCCESS);
    ASSERT_TRUE(reader.AnswerConnect(BAUD_BITS_57600));
    ASSERT_TRUE(WaitUntil([&] { return engine->GetConnState() == PPP_CONN_ERR_CONNECTED; }));

    // The name is moved to the replacement before the old terminal hangs up, so a working device
    // is there at once; even so the link must close within 1.5 s and probe afresh.
    std::filesystem::remove(link);
    ScriptedReader replacement;
    std::filesystem::create_symlink(replacement.DevicePath(), link);
    reader.Hangup();
    ASSERT_TRUE(WaitUntil([&] { return engine->GetLinkState() == LUMS_CLOSED; }, 1500));
    ASSERT_TRUE(replacement.Expect(LUMI_CHECK, 5000, false));
    replacement.SendCheckData("001.061-RM-024-R/READER0002");
    EXPECT_TRUE(replacement.Expect(LUMI_NEGOTIATE_BAUD, 5000, false));
}

TEST(UseAltOpen, FollowsTheFirmwareVersion) {
    struct Case {
        const char* identity;
        bool alt;
    };
    // The boundaries: 001.061 with R and 001.165 with T are the lowest listed versions that use
    // the alternate open; 002.000 uses it with either letter, while 009.999-X does not.
    const Case cases[] = {
        {"001.061-R", true},  {"001.060-R", false}, {"001.164-T", false}, {"001.165-T", true},
        {"000.999-R", false}, {"002.000-R", true},  {"002.000-T", true},  {"009.999-X", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CPPPConn::UseAltOpen(c.identity), c.alt) << c.identity;
}

}  // namespace
}  // namespace lumolink::test
