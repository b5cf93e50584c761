/*
 * Acts as the reader on the master end of a pseudo-terminal, while the host under test opens the
 * slave named by DevicePath. Next reads single bytes, feeds each to a reader-side FrameReceiver
 * and also keeps the raw bytes, so each returned packet carries its exact wire frame. Expect is
 * built on Next and drops packets until the wanted code arrives, answering checks if asked; Send
 * and Frame build replies with a reader-side FrameBuilder. The sequence_ counter is shared by
 * SendCheckData and AnswerConnect, and Hangup closes the master, after which Next and Expect
 * return nothing.
 */
#include "ScriptedReader.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace lumolink::test {

ScriptedReader::ScriptedReader() {
    // grantpt and unlockpt must both succeed before the slave end can be opened; O_CLOEXEC keeps
    // the master out of child processes.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    devicePath_ = ptsname(master_);
}

ScriptedReader::~ScriptedReader() { Hangup(); }

termios ScriptedReader::LineSettings() const {
    termios settings{};
    tcgetattr(master_, &settings);
    return settings;
}

void ScriptedReader::SetLineSettings(const termios& settings) {
    tcsetattr(master_, TCSANOW, &settings);
}

void ScriptedReader::Hangup() {
    // Resetting master_ to -1 lets the destructor run after an explicit Hangup without closing
    // twice.
    if (master_ >= 0) close(master_);
    master_ = -1;
}

// The deadline is fixed once; each pass recomputes what is left, so an idle line or a failed poll
// ends the call at timeoutMs.
std::optional<HostPacket> ScriptedReader::Next(int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || master_ < 0) return std::nullopt;
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        // Without POLLIN the loop sleeps 10 ms instead of spinning while the slave is closed.
        if (!(fd.revents & POLLIN)) {
            // No slave open (the host closed its port): wait for it to come back.
            usleep(10000);
            continue;
        }
        uint8_t byte = 0;
        if (read(master_, &byte, 1) != 1) {
            usleep(10000);
            continue;
        }
        pendingFrame_.push_back(byte);
        const FrameEvent event = receiver_.PutByte(byte);
        if (byte == kFlag) {
            Bytes frame = pendingFrame_;
            // The closing flag also opens the next frame, so the record restarts with that one
            // flag.
            pendingFrame_.assign(1, kFlag);
            // Frames ending in any other event are dropped here, but their bytes still reset the
            // record.
            if (event == FrameEvent::Packet) {
                const PacketView packet = receiver_.Packet();
                HostPacket host;
                host.code = packet.Code();
                host.sequence = packet.Sequence();
                host.parameter = packet.Parameter();
                host.data.assign(packet.data().begin(), packet.data().end());
                host.frame = std::move(frame);
                return host;
            }
        }
    }
}

// The deadline covers the whole wait; packets with other codes are discarded, except that checks
// are answered first when answerChecks is set.
std::optional<HostPacket> ScriptedReader::Expect(uint8_t code, int timeoutMs, bool answerChecks) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return std::nullopt;
        auto packet = Next(static_cast<int>(left));
        if (!packet) return std::nullopt;
        if (packet->code == code) return packet;
        if (answerChecks && packet->code == LUMI_CHECK) SendCheckData();
    }
}

// A packet that arrives within timeoutMs is consumed and lost.
bool ScriptedReader::Quiet(int timeoutMs) { return !Next(timeoutMs).has_value(); }

void ScriptedReader::Send(uint8_t code, uint8_t sequence, uint8_t parameter, const Bytes& data) {
    SendRaw(Frame(code, sequence, parameter, data));
}

// Copied out, since the next Build overwrites the builder's buffer.
Bytes ScriptedReader::Frame(uint8_t code, uint8_t sequence, uint8_t parameter, const Bytes& data) {
    builder_.Build(kDeviceProtocol, code, sequence, parameter, data);
    return Bytes(builder_.Frame().begin(), builder_.Frame().end());
}

// Partial writes continue from where they stopped; EINTR and EAGAIN retry, and any other error
// stops silently.
void ScriptedReader::SendRaw(const Bytes& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + at, bytes.size() - at);
        if (n > 0) at += static_cast<size_t>(n);
        if (n < 0 && errno != EINTR && errno != EAGAIN) return;
    }
}

void ScriptedReader::SendFrameContent(const Bytes& content) {
    // The complemented FCS is appended low byte first and every byte that IsEscapedOnWire names is
    // stuffed, as in the link's own frames.
    const uint16_t fcs = Fcs16(kFcsInitial, content) ^ 0xFFFF;
    Bytes body = content;
    body.push_back(static_cast<uint8_t>(fcs & 0xFF));
    body.push_back(static_cast<uint8_t>(fcs >> 8));
    Bytes wire{kFlag};
    for (uint8_t b : body) {
        if (IsEscapedOnWire(b)) {
            wire.push_back(kEscape);
            wire.push_back(b ^ kEscapeXor);
        } else {
            wire.push_back(b);
        }
    }
    wire.push_back(kFlag);
    SendRaw(wire);
}

void ScriptedReader::SendCheckData(const std::string& identity) {
    // The identity is cut or zero-padded to exactly 40 bytes.
    Bytes data(40, 0);
    std::memcpy(data.data(), identity.data(), std::min<size_t>(identity.size(), 40));
    Send(LUMI_CHECK_DATA, sequence_++, 0, data);
}

// Each check is expected with answerChecks off, so it is answered exactly once, by the explicit
// SendCheckData that follows; the chosen speed bit goes back as the acknowledgement's parameter.
bool ScriptedReader::AnswerConnect(uint8_t chosenSpeedBit) {
    if (!Expect(LUMI_CHECK, 5000, false)) return false;
    SendCheckData();
    if (!Expect(LUMI_NEGOTIATE_BAUD, 5000, false)) return false;
    Send(LUMI_BAUD_ACK, sequence_++, chosenSpeedBit);
    if (!Expect(LUMI_CHECK, 5000, false)) return false;
    SendCheckData();
    return true;
}

}  // namespace lumolink::test
