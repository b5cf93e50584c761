/*
 * Tests the simulated reader through its pseudo-terminal: a HostPort sends lumolink frames and
 * reads the answers. The cases cover the optional symlink to the device, release of a host's
 * exclusive use, a silent mode that reads without answering, injected byte loss and corruption,
 * pacing at the line speed, and a strict mode that hears only the negotiated speed. The fixture
 * starts every Simulator with its flash inside a temporary folder, so each test sets only the
 * options it checks.
 */
#include "lumosim/Simulator.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "HostPort.h"
#include "lumosim/ReaderPackets.h"
#include "testing/TempFolder.h"
#include "testing/TestFiles.h"

namespace lumosim {
namespace {

using namespace std::chrono_literals;
using test::HostPort;

class SimulatorTest : public ::testing::Test {
protected:
    // The options are taken by value and their flash path is overwritten, so every flash lands
    // inside folder_; the simulator is already started when it is returned.
    std::unique_ptr<Simulator> StartReader(SimulatorOptions options = {}) {
        options.flash = folder_.Path() / "flash";
        auto simulator = std::make_unique<Simulator>(options);
        simulator->Start();
        return simulator;
    }

    lumotest::TempFolder folder_;
};

TEST_F(SimulatorTest, AnswersACheckFrameOnTheDevicePath) {
    SimulatorOptions options;
    options.link = folder_.Path() / "reader";
    auto reader = StartReader(options);
    // The link option makes a symlink that points at the pseudo-terminal's device path.
    EXPECT_EQ(std::filesystem::read_symlink(options.link), reader->DevicePath());

    HostPort host(options.link);
    host.Send(lumolink::LUMI_CHECK);
    const auto answer = host.Receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, lumolink::LUMI_CHECK_DATA);
    reader.reset();
    // symlink_status does not follow the link, so a link left dangling after the reader goes would
    // still count as existing and fail this check.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(options.link)));
}

// A pseudo-terminal keeps the exclusive use a host claimed until the reader goes; an ordinary
// user could then never open the port a second time.
TEST_F(SimulatorTest, TheHostsExclusiveUseEndsWhenItClosesThePort) {
    auto reader = StartReader();
    // flag stays -1 when the ioctl fails, so a failed query is never taken for 0.
    const auto exclusive = [](int fd) {
        int flag = -1;
        ioctl(fd, TIOCGEXCL, &flag);
        return flag;
    };
    int fd = open(reader->DevicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ioctl(fd, TIOCEXCL), 0);
    EXPECT_EQ(exclusive(fd), 1);
    close(fd);

    int flag = 1;
    // The reader notices the close on its own schedule, so this polls up to 100 times 20 ms apart,
    // about 2 s; flag starts at 1 so the loop runs at least once.
    for (int i = 0; i < 100 && flag != 0; ++i) {
        std::this_thread::sleep_for(20ms);
        fd = open(reader->DevicePath().c_str(), O_RDWR | O_NOCTTY);
        flag = exclusive(fd);
        // Looking closes the port again, which the reader sees as well.
        close(fd);
    }
    EXPECT_EQ(flag, 0);
}

TEST_F(SimulatorTest, ASilentReaderHearsButDoesNotAnswer) {
    SimulatorOptions options;
    options.silent = true;
    auto reader = StartReader(options);
    HostPort host(reader->DevicePath());
    host.Send(lumolink::LUMI_CHECK);
    EXPECT_FALSE(host.Receive(400ms));
    // bytesIn above zero shows that the frame was read and only the answer was held back.
    EXPECT_GT(reader->Line().bytesIn, 0u);

    // Silence can be switched off while the reader runs; the next check is answered.
    reader->SetSilent(false);
    host.Send(lumolink::LUMI_CHECK);
    EXPECT_TRUE(host.Receive());
}

TEST_F(SimulatorTest, LineFaultsLoseAndChangeBytesBothWays) {
    SimulatorOptions options;
    options.drop = 0.005;
    options.corrupt = 0.005;
    // A fixed seed makes the faults repeat from run to run.
    options.seed = 7;
    auto reader = StartReader(options);
    HostPort host(reader->DevicePath());
    int answered = 0;
    for (int i = 0; i < 40; ++i) {
        host.Send(lumolink::LUMI_CHECK);
        if (const auto answer = host.Receive(100ms);
            answer && answer->code == lumolink::LUMI_CHECK_DATA)
            ++answered;
    }
    const LineStats line = reader->Line();
    EXPECT_GT(line.dropped, 0u);
    EXPECT_GT(line.corrupted, 0u);
    // badFrames shows that the reader itself caught damaged frames, not just that answers went
    // missing.
    EXPECT_GT(line.badFrames, 0u);
    // Between 6 and 39 answers: the faults must spoil some exchanges but not all of them.
    EXPECT_GT(answered, 5);
    EXPECT_LT(answered, 40);
}

TEST_F(SimulatorTest, PacedBytesTakeTheirTimeAtTheNegotiatedSpeed) {
    SimulatorOptions options;
    options.pace = true;
    auto reader = StartReader(options);
    lumotest::WriteFile(folder_.Path() / "flash" / "block.bin", std::vector<uint8_t>(2048, 0x41));
    HostPort host(reader->DevicePath());

    // The file name is sent zero-terminated; a non-zero parameter in the answer is the handle that
    // FREAD uses.
    host.Send(lumolink::LUMI_FOPEN, 0, {'b', 'l', 'o', 'c', 'k', '.', 'b', 'i', 'n', 0});
    const auto handle = host.Receive();
    ASSERT_TRUE(handle && handle->parameter != 0);

    // About 2070 bytes of answer and 12 of request at 57600 bit/s: some 360 ms.
    const auto start = std::chrono::steady_clock::now();
    host.Send(lumolink::LUMI_FREAD, handle->parameter);
    const auto data = host.Receive(5s);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(data);
    // One byte more than the file's 2048.
    EXPECT_EQ(data->data.size(), 2049u);
    EXPECT_GE(elapsed, 350ms);
    // The upper bound catches pacing far slower than the line speed.
    EXPECT_LT(elapsed, 2s);

    // The other way: a chunk of 2048 bytes is acknowledged only once all of it has come in.
    std::vector<uint8_t> create(68, 0);
    // The file to create is named "w"; the rest of the 68 bytes stay zero apart from the size.
    create[0] = 'w';
    create[66] = 0x08;  // 2048 bytes, big-endian
    host.Send(lumolink::LUMI_FCREATE, 0, create);
    const auto created = host.Receive();
    ASSERT_TRUE(created && created->parameter != 0);
    const auto sent = std::chrono::steady_clock::now();
    host.Send(lumolink::LUMI_FWRITE, created->parameter, std::vector<uint8_t>(2048, 0x41));
    const auto ack = host.Receive(5s);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->code, lumolink::LUMI_FWRITE_ACK);
    // The write acknowledgement must take as long as the 2048 bytes need on the line.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 350ms);
}

TEST_F(SimulatorTest, WithStrictSpeedAHostAtAnotherSpeedIsNotHeard) {
    SimulatorOptions options;
    options.strictSpeed = true;
    auto reader = StartReader(options);
    HostPort host(reader->DevicePath());
    // The reader has not negotiated yet, so bytes sent at 115200 do not match its speed and are
    // ignored.
    host.SetSpeed(115200);
    host.Send(lumolink::LUMI_CHECK);
    EXPECT_FALSE(host.Receive(400ms));

    host.SetSpeed(57600);
    // The negotiation is sent at the speed the reader listens at; the test expects parameter 0x10
    // to move the reader to 115200, after which a check at 115200 is answered.
    host.Send(lumolink::LUMI_NEGOTIATE_BAUD, 0x10);
    const auto ack = host.Receive();
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->parameter, 0x10);
    EXPECT_EQ(reader->LineSpeed(), 115200u);
    host.SetSpeed(115200);
    host.Send(lumolink::LUMI_CHECK);
    EXPECT_TRUE(host.Receive());
}

}  // namespace
}  // namespace lumosim
