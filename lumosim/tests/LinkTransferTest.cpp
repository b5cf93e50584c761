// Whole transfers between the link library and the simulated reader over a pseudo-terminal.

#include <gtest/gtest.h>

#include <thread>

#include "lumosim/ReaderPackets.h"
#include "testing/ReaderHarness.h"
#include "testing/TempFolder.h"
#include "testing/TestFiles.h"

namespace lumosim {
namespace {

using namespace std::chrono_literals;
using lumotest::ReadBytes;
using lumotest::WriteFile;

// Bytes depend on the index and the seed, so files of different sizes never share content. The i /
// 251 term shifts each 251-byte stretch, so the sequence does not repeat every 256 bytes. For
// example, Pattern(3, 7) gives 7, 38, 69.
std::vector<uint8_t> Pattern(std::size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + seed + i / 251);
    return bytes;
}

class LinkTransferTest : public ::testing::Test {
protected:
    // The flash folder is always set here, overriding whatever the caller put in options.flash. A
    // test may call Start again after resetting harness_, as the firmware test does.
    void Start(SimulatorOptions options = {}) {
        options.flash = folder_.Path() / "flash";
        harness_ = std::make_unique<lumotest::ReaderHarness>(options);
        ASSERT_TRUE(harness_->Connect());
    }

    std::filesystem::path Local(const std::string& name) const { return folder_.Path() / name; }

    lumotest::TempFolder folder_;
    std::unique_ptr<lumotest::ReaderHarness> harness_;
};

TEST_F(LinkTransferTest, FilesGoBothWaysByteForByte) {
    Start();
    // Around the block size, and short last chunks that the link rounds up to 512 bytes.
    for (std::size_t size : {1u, 700u, 2047u, 2048u, 2049u, 5000u, 70001u}) {
        SCOPED_TRACE(size);
        const auto content = Pattern(size, static_cast<uint8_t>(size));
        WriteFile(Local("out.bin"), content);
        ASSERT_EQ(harness_->Send(Local("out.bin"), "book.lx"), EB_ERR_SUCCESS);
        EXPECT_EQ(ReadBytes(harness_->Flash() / "book.lx"), content);

        ASSERT_EQ(harness_->Fetch("book.lx", Local("in.bin")), EB_ERR_SUCCESS);
        EXPECT_EQ(ReadBytes(Local("in.bin")), content);
    }
    // No progress report the host kept may claim more bytes done than its total.
    for (const CLumoConnectTransfer& report : harness_->Host().Progress()) {
        EXPECT_LE(report.done, report.total);
    }
    // Short last chunks went out rounded up, padded with zeros.
    const SessionStats stats = harness_->Reader().Session();
    EXPECT_GT(stats.paddingBytes, 0u);
    EXPECT_EQ(stats.nonZeroPaddingBytes, 0u);
    // After the last transfer the link must settle back to plain connected.
    EXPECT_TRUE(harness_->Host().WaitForState(EB_ERR_STATUS_CONNECTED, 5s));
}

TEST_F(LinkTransferTest, ProgressOfASendEndsAtItsTotal) {
    // 5000 bytes go as chunks of 2048, 2048 and 904, so three write packets are expected.
    Start();
    WriteFile(Local("five.bin"), Pattern(5000, 1));
    ASSERT_EQ(harness_->Send(Local("five.bin"), "five.bin"), EB_ERR_SUCCESS);
    const auto reports = harness_->Host().Progress();
    ASSERT_FALSE(reports.empty());
    std::vector<int32_t> done;
    for (const auto& report : reports) done.push_back(report.done);
    // The last report counts the file's 5000 bytes, not the 5120 sent once the 904-byte chunk was
    // rounded up to 1024.
    EXPECT_EQ(done.back(), 5000);
    EXPECT_TRUE(reports.back().HasEnded());
    EXPECT_EQ(harness_->Reader().Session().packets[lumolink::LUMI_FWRITE], 3u);
}

TEST_F(LinkTransferTest, RefusedAbortedAndEmptyTransfersFailWithTheirCodes) {
    // LARGE.LXF is refused by the pattern *.lxf, so the match ignores case. abortAfter 4096 stops
    // the 10000-byte send part way, and that is counted as one abort.
    SimulatorOptions options;
    options.refuse = {"*.lxf"};
    options.abortAfter = 4096;
    Start(options);
    WriteFile(Local("font.lxf"), Pattern(100, 2));
    WriteFile(Local("big.lx"), Pattern(10000, 3));
    WriteFile(Local("empty.lx"), std::string_view());

    EXPECT_EQ(harness_->Send(Local("font.lxf"), "LARGE.LXF"), EB_ERR_CANT_ACCESS_REMOTE_FILE);
    EXPECT_EQ(harness_->Send(Local("big.lx"), "big.lx"), EB_ERR_CANT_ACCESS_REMOTE_FILE);
    EXPECT_EQ(harness_->Reader().Session().aborts, 1u);
    EXPECT_EQ(harness_->Fetch("missing.lx", Local("missing.lx")), EB_ERR_CANT_ACCESS_REMOTE_FILE);
    // A zero-byte file fails on the host side with its own code rather than the remote-access
    // code.
    EXPECT_EQ(harness_->Send(Local("empty.lx"), "empty.lx"), EB_ERR_EOF_ON_SEND);
    // None of the failed transfers may leave a file, partial or empty, in the flash folder.
    EXPECT_TRUE(std::filesystem::is_empty(harness_->Flash()));

    // The link is usable again after each failure.
    WriteFile(Local("small.lx"), Pattern(300, 4));
    EXPECT_EQ(harness_->Send(Local("small.lx"), "small.lx"), EB_ERR_SUCCESS);
    EXPECT_TRUE(harness_->Host().WaitForState(EB_ERR_STATUS_CONNECTED, 5s));
}

TEST_F(LinkTransferTest, ABusyReaderHoldsTheNextTransferUntilItIsDone) {
    SimulatorOptions options;
    // After each file the reader stays busy for 2.5 s, so the second send may start only once that
    // time is over. The test measures this with the steady clock.
    options.busyAfterFileMs = 2500;
    Start(options);
    WriteFile(Local("a.lx"), Pattern(100, 5));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(harness_->Send(Local("a.lx"), "a.lx"), EB_ERR_SUCCESS);
    ASSERT_EQ(harness_->Send(Local("a.lx"), "b.lx"), EB_ERR_SUCCESS);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2500ms);
    const auto states = harness_->Host().States();
    // The host must have seen the busy state and polled with check packets at least twice while
    // waiting.
    EXPECT_NE(std::find(states.begin(), states.end(), EB_ERR_STATUS_CONNECTED_BUSY), states.end());
    EXPECT_GE(harness_->Reader().Session().packets[lumolink::LUMI_CHECK], 2u);
}

TEST_F(LinkTransferTest, TheFirmwareVersionChoosesTheOpenPacket) {
    struct Case {
        const char* firmware;
        bool alternative;
    };
    // The cases pair each firmware string with the open packet the host must use. A higher number
    // alone does not choose the alternative packet: 001.164-TM still expects the plain one.
    for (const Case& c : {Case{"001.024-RM-024-R", false}, Case{"001.061-RM-024-R", true},
                          Case{"001.164-TM-024-T", false}, Case{"002.000-RM-024-R", true}}) {
        SCOPED_TRACE(c.firmware);
        // The previous harness is destroyed before Start builds the next one with this firmware.
        harness_.reset();
        SimulatorOptions options;
        options.firmware = c.firmware;
        Start(options);
        WriteFile(harness_->Flash() / "n.la", Pattern(10, 6));
        ASSERT_EQ(harness_->Fetch("n.la", Local("n.la")), EB_ERR_SUCCESS);
        const SessionStats stats = harness_->Reader().Session();
        EXPECT_EQ(stats.packets[lumolink::LUMI_FOPEN_ALT], c.alternative ? 1u : 0u);
        EXPECT_EQ(stats.packets[lumolink::LUMI_FOPEN], c.alternative ? 0u : 1u);
    }
}

TEST_F(LinkTransferTest, CancellingAFetchReleasesTheCallerAndTheLinkRecovers) {
    SimulatorOptions options;
    // Pacing makes the 200000-byte fetch take many seconds, so the cancel, sent from another
    // thread after 700 ms, arrives mid-transfer.
    options.pace = true;
    Start(options);
    WriteFile(harness_->Flash() / "long.lx", Pattern(200000, 7));  // some 17 s at 115200 bit/s
    // The thread captures harness_ by reference. It is joined before the fixture, and with it
    // harness_, is destroyed.
    std::thread canceller([&] {
        std::this_thread::sleep_for(700ms);
        harness_->Host().CancelFileTransfer();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(harness_->Fetch("long.lx", Local("long.lx")), EB_ERR_OPERATION_CANCELLED);
    // The fetch must return well before the transfer could have finished.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    canceller.join();
    EXPECT_TRUE(harness_->Host().WaitForState(EB_ERR_STATUS_CONNECTED, 10s));
    // Exactly one cancel packet reached the reader, and the link is connected again afterwards.
    EXPECT_EQ(harness_->Reader().Session().packets[lumolink::LUMI_FCANCEL], 1u);
}

// Every speed of the mask, with bytes paced as the line would carry them and lost while the two
// ends run at different speeds. A chunk takes longer on the wire at the slow speeds than the
// time-outs of either end, which must count from when the line has carried it.
struct SpeedCase {
    // A single bit of the speed mask, given as the reader's only speed. This forces negotiation to
    // land on bitsPerSecond.
    uint8_t bit;
    unsigned bitsPerSecond;
    std::size_t size;  // a few chunks, a few seconds each way
};

// gtest calls this to print a parameter in test names and failure messages instead of dumping its
// raw bytes.
void PrintTo(const SpeedCase& speed, std::ostream* out) {
    *out << speed.size << " bytes at " << speed.bitsPerSecond << " bit/s";
}

class LinkAtEverySpeedTest : public LinkTransferTest,
                             public ::testing::WithParamInterface<SpeedCase> {};

// Every other byte is one the line escapes, so that frames are half as long again as their data.
std::vector<uint8_t> HalfEscaped(std::size_t size) {
    std::vector<uint8_t> bytes = Pattern(size, 9);
    // Only even indices are overwritten, with i % 0x20, which cycles through 0, 2, …, 0x1E. For
    // example, i = 34 gives 2.
    for (std::size_t i = 0; i < size; i += 2) bytes[i] = static_cast<uint8_t>(i % 0x20);
    return bytes;
}

TEST_P(LinkAtEverySpeedTest, FilesOfSeveralChunksGoBothWaysWithoutATimeOut) {
    const SpeedCase speed = GetParam();
    SimulatorOptions options;
    options.pace = true;
    // With strict speed and pacing, bytes sent at the wrong speed are lost. A time-out on either
    // end would therefore show up as a repeat.
    options.strictSpeed = true;
    options.speeds = speed.bit;
    Start(options);
    ASSERT_EQ(harness_->Reader().LineSpeed(), speed.bitsPerSecond);
    const auto content = HalfEscaped(speed.size);
    WriteFile(Local("out.bin"), content);

    ASSERT_EQ(harness_->Send(Local("out.bin"), "book.lx"), EB_ERR_SUCCESS);
    EXPECT_EQ(ReadBytes(harness_->Flash() / "book.lx"), content);
    ASSERT_EQ(harness_->Fetch("book.lx", Local("in.bin")), EB_ERR_SUCCESS);
    EXPECT_EQ(ReadBytes(Local("in.bin")), content);

    // Nothing was sent twice: no time-out fired on either end, and the reader stayed at the
    // negotiated speed.
    const SessionStats stats = harness_->Reader().Session();
    EXPECT_EQ(stats.repeats, 0u);
    // One write packet per 2048 bytes, rounded up. For example, 24 << 10 = 24576 gives 12, and
    // 4608 gives (4608 + 2047) / 2048 = 3.
    EXPECT_EQ(stats.packets[lumolink::LUMI_FWRITE], (speed.size + 2047) / 2048);
    EXPECT_EQ(harness_->Reader().LineSpeed(), speed.bitsPerSecond);
}

// The sizes shrink with the speed, so even at 2400 bit/s a case spans several chunks without
// making the run very long.
INSTANTIATE_TEST_SUITE_P(Speeds, LinkAtEverySpeedTest,
                         ::testing::Values(SpeedCase{0x10, 115200, 24 << 10},
                                           SpeedCase{0x08, 57600, 12 << 10},
                                           SpeedCase{0x04, 19200, 6 << 10},
                                           SpeedCase{0x02, 9600, 5 << 10},
                                           SpeedCase{0x01, 2400, 4608}),
                         [](const ::testing::TestParamInfo<SpeedCase>& tested) {
                             // The generated names read like At115200.
                             return "At" + std::to_string(tested.param.bitsPerSecond);
                         });

}  // namespace
}  // namespace lumosim
