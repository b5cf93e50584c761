/*
 * Gives tests the host's end of the simulated line. The device path is opened raw at 57600 bits
 * per second. Send builds each frame with the host-side FrameBuilder and a one-byte sequence
 * number that counts up and wraps from 255 to 0. Receive feeds the bytes read into the host-side
 * FrameReceiver one at a time until a packet completes. Bytes read but not yet fed stay in
 * received_ from pending_ on, so a second packet that arrived in the same read is returned by the
 * next call.
 */
#include "HostPort.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace lumosim::test {

HostPort::HostPort(const std::string& devicePath) {
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
    fd_ = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open " + devicePath);
    termios line{};
    tcgetattr(fd_, &line);
    // Raw mode turns off echo, line editing and character translation, so frame bytes pass
    // unchanged.
    cfmakeraw(&line);
    cfsetspeed(&line, B57600);
    tcsetattr(fd_, TCSANOW, &line);
}

HostPort::~HostPort() { close(fd_); }

void HostPort::SetSpeed(unsigned bitsPerSecond) {
    termios line{};
    tcgetattr(fd_, &line);
    // Any speed other than 115200 selects 57600.
    cfsetspeed(&line, bitsPerSecond == 115200 ? B115200 : B57600);
    tcsetattr(fd_, TCSANOW, &line);
}

void HostPort::Send(uint8_t code, uint8_t parameter, const std::vector<uint8_t>& data) {
    builder_.Build(lumolink::kDeviceProtocol, code, sequence_++, parameter, data);
    const auto frame = builder_.Frame();
    if (write(fd_, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
        throw std::runtime_error("short write to the simulated reader");
}

std::optional<Packet> HostPort::Receive(std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        // Leftover bytes from an earlier read are framed before the line is read again.
        while (pending_ < received_.size()) {
            if (receiver_.PutByte(received_[pending_++]) != lumolink::FrameEvent::Packet) continue;
            const auto packet = receiver_.Packet();
            return Packet{packet.Code(),
                          packet.Sequence(),
                          packet.Parameter(),
                          {packet.data().begin(), packet.data().end()}};
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Past the deadline; bytes of a frame fed only in part stay in the receiver for the next
        // call.
        if (left.count() <= 0) return std::nullopt;
        pollfd fd{fd_, POLLIN, 0};
        // A timeout or an error such as an interrupted poll loops back to check the deadline
        // again.
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        // The buffer is grown to 4096 for the read and then cut to what arrived; an error or zero
        // leaves it empty.
        received_.resize(4096);
        const ssize_t count = read(fd_, received_.data(), received_.size());
        received_.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
        pending_ = 0;
    }
}

}  // namespace lumosim::test
