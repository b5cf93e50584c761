// The link engine's handling of what a reader sends, after framing: any packet, in any state of
// the link, with or without a file transfer under way, and time-outs between packets. The
// engine's own thread is stopped first, so that the fuzzer runs the protocol alone and
// repeatably; the port stays closed, so what the engine answers goes nowhere.
//
// Input: one byte for the starting state, one for the transfer (none, send, receive), then
// records of [code, sequence, parameter, length, length bytes of data]. Code 0xFF is a time-out
// instead of a packet; sequence 0 stands for the one the engine expects.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "lumolink/LinkFraming.h"
#include "lumolink/PPPConn.h"
#include "lumolink/platform/PrivateTempDir.h"

class CPPPConnFuzzAccess {
public:
    static void Stop(CPPPConn& link) { link.Shutdown(); }
    static void Enter(CPPPConn& link, lumolink::LUMS_STATE state) { link.m_state.store(state); }
    static void StartTransfer(CPPPConn& link, CPPPTransfer& transfer, bool send) {
        link.m_state.store(lumolink::LUMS_OPEN);
        link.m_currentCommand = send ? PPP_CONN_CMD_SEND_FILE : PPP_CONN_CMD_RECEIVE_FILE;
        link.m_result = send ? link.InitiateSendFile(&transfer) : link.InitiateReceiveFile(&transfer);
        link.m_transferInProgress = link.m_result == PPP_CONN_ERR_SUCCESS;
    }
    static void Receive(CPPPConn& link, std::span<const std::uint8_t> frame) {
        for (const std::uint8_t byte : frame) link.PutReceivedByte(byte);
    }
    static void TimeOut(CPPPConn& link) {
        link.HandleLumoProtocol(link.m_retriesLeft > 0 ? lumolink::LUMI_TOP : lumolink::LUMI_TOM);
    }
    static std::uint8_t ExpectedSequence(const CPPPConn& link) { return link.LastSequenceSent(); }
    // What the engine does with a transfer that is still open when it stops.
    static void End(CPPPConn& link) {
        link.m_result = PPP_CONN_ERR_UNKNOWN;
        link.CompleteCommandInProgress();
    }
};

namespace {

constexpr int kStateCount = lumolink::LUMS_BUSY + 1;

struct Files {
    std::string send;
    std::string receive;
};

const Files& FuzzFiles() {
    static const Files files = [] {
        Files made;
        const std::filesystem::path& folder = lumolink::PrivateTempDir();
        if (folder.empty()) return made;
        made.send = (folder / "send.lx").string();
        made.receive = (folder / "received.lx").string();
        std::ofstream(made.send, std::ios::binary) << std::string(5000, 'x');
        return made;
    }();
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || FuzzFiles().send.empty()) return 0;
    CPPPConn link;
    CPPPConnFuzzAccess::Stop(link);
    const int transferKind = data[1] % 3;
    std::unique_ptr<CPPPTransfer> transfer;
    if (transferKind != 0) {
        const bool send = transferKind == 1;
        transfer = std::make_unique<CPPPTransfer>(
            send ? FuzzFiles().send.c_str() : FuzzFiles().receive.c_str(), "book.lx",
            send ? PPP_CONN_XFER_DIR_SEND : PPP_CONN_XFER_DIR_RECEIVE, 1, LUMO_FILE_TYPE_DEFAULT,
            1);
        CPPPConnFuzzAccess::StartTransfer(link, *transfer, send);
    }
    CPPPConnFuzzAccess::Enter(link, static_cast<lumolink::LUMS_STATE>(data[0] % kStateCount));

    lumolink::FrameBuilder reader(lumolink::LinkSide::Reader);
    std::size_t at = 2;
    while (at + 4 <= size) {
        const std::uint8_t code = data[at];
        const std::uint8_t sequence = data[at + 1];
        const std::uint8_t parameter = data[at + 2];
        const std::size_t length = std::min<std::size_t>(data[at + 3], size - at - 4);
        const std::span<const std::uint8_t> bytes(data + at + 4, length);
        at += 4 + length;
        if (code == 0xFF) {
            CPPPConnFuzzAccess::TimeOut(link);
            continue;
        }
        const std::uint8_t expected = CPPPConnFuzzAccess::ExpectedSequence(link);
        if (reader.Build(lumolink::kDeviceProtocol, code, sequence == 0 ? expected : sequence, parameter,
                         bytes))
            CPPPConnFuzzAccess::Receive(link, reader.Frame());
    }
    CPPPConnFuzzAccess::End(link);
    std::error_code ignored;
    std::filesystem::remove(FuzzFiles().receive, ignored);
    return 0;
}
