// File transfers of the link engine: create/write/close to send, open/read/close to receive,
// one chunk outstanding at a time.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "lumolink/PPPConn.h"

using namespace lumolink;

namespace {

// The create packet's name field is this wide and is followed by the 4-byte size; longer remote
// names are cut at 64 bytes, shorter ones are padded with zeros because the array is
// zero-initialised, and a name of exactly 64 bytes carries no terminator.
constexpr size_t kCreateNameSize = 64;
// Example: a last chunk of 700 bytes goes out as (700 + 511) / 512 * 512 = 1024 bytes.
constexpr size_t kRoundTo = 512;
// Padding to 512-byte blocks applies only while the file handle is below this value.
constexpr uint32_t kRoundBelowHandle = 12;

// A received file's new name lasts a power cut only once its folder is on disk.
bool FlushFolderOf(const char* path) {
    // A path with no folder part yields an empty parent, so the current folder is flushed instead.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // EINVAL is taken as success, since some file systems cannot sync a folder at all.
    const bool flushed = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return flushed;
}

// Most significant byte first; the create packet carries the file size in this order.
void PutBigEndian32(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

// Least significant byte first, the opposite order of the size sent with a create; the open
// reply's size is read this way.
uint32_t GetLittleEndian32(const uint8_t* in) {
    return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}

// A receive goes into a file beside its target, which replaces the target only when the whole
// file has arrived.
std::string ReceiveTempPattern(const std::string& target) {
    // Example: "out/a.bin" gives "out/.a.bin.partXXXXXX" and a bare "a.bin" gives
    // "./.a.bin.partXXXXXX"; mkstemp replaces the six X's, and the same folder keeps the later
    // rename within one file system.
    const std::filesystem::path path(target);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    return (folder / ("." + path.filename().string() + ".partXXXXXX")).string();
}

// mkstemp creates the file with mode 0600, so the replacement takes the existing target's
// permission bits, or 0644 when there is no target yet.
mode_t ModeForReplacing(const std::string& target) {
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0) return existing.st_mode & 07777;
    return 0644;
}

}  // namespace

// Reads identity[8] without a length check, so the caller must pass at least nine readable
// characters. Example: "001.070.R" has 'R' at index 8, an equal major "001" and a minor "070" >=
// "061", so it returns true. Any letter other than R or T gives false. The digits are compared as
// text, so this works only for fixed three-digit fields.
bool CPPPConn::UseAltOpen(const char* identity) {
    const char letter = identity[8];
    const char* minorFrom = letter == 'R' ? "061" : letter == 'T' ? "165" : nullptr;
    if (minorFrom == nullptr) return false;
    const int major = std::strncmp(identity, "001", 3);
    return major > 0 || (major == 0 && std::strncmp(identity + 4, minorFrom, 3) >= 0);
}

bool CPPPConn::UseAltOpen() const {
    // Callers read m_remoteId outside the command block, so it is copied under its own mutex.
    std::lock_guard lock(m_identityMutex);
    return UseAltOpen(m_remoteId.data());
}

// A transfer that fails before it begins reports no progress: its record gets the system's
// reason (errno) here.
PPP_CONN_ERR CPPPConn::LocalFileOpenFailed(CPPPTransfer* transfer) {
    // errno is stored first, before any later call can overwrite it.
    m_lastOsError.store(static_cast<unsigned long>(errno));
    transfer->pppError = PPP_CONN_ERR_LOCAL_FILE_OPEN;
    transfer->osError = static_cast<uint32_t>(m_lastOsError.load());
    return PPP_CONN_ERR_LOCAL_FILE_OPEN;
}

// Resets the caller's transfer record, opens the local file and sends the create packet; the
// reader's reply must then be handled before any chunk is written.
PPP_CONN_ERR CPPPConn::InitiateSendFile(CPPPTransfer* transfer) {
    m_log.Printf("InitiateSendFile (%s --> %s)\n", transfer->localName, transfer->remoteName);
    m_transfer = transfer;
    transfer->direction = PPP_CONN_XFER_DIR_SEND;
    transfer->flags = 0;
    transfer->pppError = PPP_CONN_ERR_SUCCESS;
    transfer->osError = 0;
    CloseLocalFile();
    m_localFile = std::fopen(transfer->localName, "rb");
    if (m_localFile == nullptr) return LocalFileOpenFailed(transfer);
    // The size is measured by seeking to the end; a size that does not fit the record's int32
    // total is refused.
    std::fseek(m_localFile, 0, SEEK_END);
    const long size = std::ftell(m_localFile);
    std::fseek(m_localFile, 0, SEEK_SET);
    if (size < 0 || size > INT32_MAX) {
        CloseLocalFile();
        return PPP_CONN_ERR_LOCAL_FILE_OPEN;
    }
    transfer->total = static_cast<int32_t>(size);
    transfer->done = 0;
    m_lastChunkLength = 0;
    m_lastChunkData = 0;
    // Holds the file type only until the create reply supplies the real handle.
    m_fileHandle = static_cast<uint32_t>(transfer->fileType);

    std::array<uint8_t, kCreateNameSize + 4> create{};
    std::memcpy(create.data(), transfer->remoteName,
                std::min(std::strlen(transfer->remoteName), kCreateNameSize));
    PutBigEndian32(create.data() + kCreateNameSize, static_cast<uint32_t>(transfer->total));
    // The packet parameter is only the low byte of the file type.
    SendPacket(LUMI_FCREATE, static_cast<uint8_t>(transfer->fileType & 0xFF), create);
    ChangeState(LUMS_FOPEN);
    return PPP_CONN_ERR_SUCCESS;
}

PPP_CONN_ERR CPPPConn::ContinueSendFile() {
    const PacketView packet = m_receiver.Packet();
    // A zero handle means the reader refused the create.
    m_fileHandle = packet.Parameter();
    if (m_fileHandle == 0) {
        m_log.Printf("ERR:ContinueSendFile(1)\n");
        return PPP_CONN_ERR_REMOTE_FILE_OPEN;
    }
    // Only replies of length 13, 5 or 9 are accepted; any other length fails the send.
    switch (packet.Length()) {
        case 13:
            break;
        case 5:
            m_log.Printf("ContinueSendFile::sending ram.lff - continuing...\n");
            break;
        case 9:
            m_log.Printf("ContinueSendFile::suspected old firmware - continuing...\n");
            break;
        default:
            m_log.Printf("ERR:ContinueSendFile(2) - len=%d, Expected %d\n", packet.Length(), 13);
            return PPP_CONN_ERR_REMOTE_FILE_OPEN;
    }
    m_log.Printf("Got handle response. File = 0x%x. size = 0x%x\n", m_fileHandle,
                 static_cast<unsigned>(m_transfer->total));
    // An empty file reaches SendNextChunk with nothing left to read and so ends with
    // PPP_CONN_ERR_EOF_ON_SEND.
    return SendNextChunk();
}

PPP_CONN_ERR CPPPConn::SendNextChunk() {
    // Example: total 5000 and done 4096 leave 904 bytes, under the 2048 chunk size.
    const int32_t left = std::min<int32_t>(m_transfer->total - m_transfer->done, kChunkSize);
    // clearerr makes the ferror check below describe this read only.
    std::clearerr(m_localFile);
    const size_t read =
        left > 0 ? std::fread(m_chunk.data(), 1, static_cast<size_t>(left), m_localFile) : 0;
    // Zero bytes read means the file ended before the recorded total was sent.
    if (read == 0 || std::ferror(m_localFile)) {
        if (std::ferror(m_localFile)) m_lastOsError.store(static_cast<unsigned long>(errno));
        return PPP_CONN_ERR_EOF_ON_SEND;
    }
    size_t onWire = read;
    if (read < kChunkSize && m_fileHandle < kRoundBelowHandle) {
        // The reader takes short chunks in whole 512-byte blocks; the padding is zeros, never
        // stale bytes of an earlier chunk, and only the bytes read count as done.
        onWire = std::min<size_t>((read + kRoundTo - 1) / kRoundTo * kRoundTo, kChunkSize);
        std::fill(m_chunk.begin() + static_cast<long>(read),
                  m_chunk.begin() + static_cast<long>(onWire), 0);
    }
    SendPacket(LUMI_FWRITE, static_cast<uint8_t>(m_fileHandle), {m_chunk.data(), onWire});
    // The wire length and the data length differ only when a chunk is padded; done advances by the
    // data length alone.
    m_lastChunkLength = static_cast<int>(onWire);
    m_lastChunkData = static_cast<int>(read);
    return PPP_CONN_ERR_SUCCESS;
}

void CPPPConn::HandleWriteAck() {
    const PacketView packet = m_receiver.Packet();
    const unsigned length = packet.Length();
    // A 9-byte ack must echo the sequence of the chunk sent last; a stale or mismatched ack is
    // ignored without advancing. A 5-byte ack carries no sequence and is accepted as is.
    if (length == 9 && packet.data()[0] != LastSequenceSent()) {
        m_log.Printf("File ack doesn't match, expected %x, Got %x\n", LastSequenceSent(),
                     packet.data()[0]);
        return;
    }
    if (length != 9 && length != 5) {
        m_log.Printf("Invalid length ack packet, len = %d\n", length);
        return;
    }
    m_transfer->done += m_lastChunkData;
    NotifyProgress();
    // Once every byte is acknowledged, the handle is closed instead of another chunk being sent.
    if (m_transfer->done >= m_transfer->total) {
        SendPacket(LUMI_FCLOSE, static_cast<uint8_t>(m_fileHandle));
        ChangeState(LUMS_FCLOSE);
        return;
    }
    const PPP_CONN_ERR next = SendNextChunk();
    // A read failure ends the command with that error and returns the link to the open state.
    if (next != PPP_CONN_ERR_SUCCESS) {
        m_result = next;
        CompleteCommandInProgress();
        ChangeState(LUMS_OPEN);
    }
}

PPP_CONN_ERR CPPPConn::InitiateReceiveFile(CPPPTransfer* transfer) {
    m_log.Printf("InitiateReceiveFile(%s <-- %s)\n", transfer->localName, transfer->remoteName);
    m_transfer = transfer;
    transfer->direction = PPP_CONN_XFER_DIR_RECEIVE;
    transfer->flags = 0;
    transfer->pppError = PPP_CONN_ERR_SUCCESS;
    transfer->osError = 0;
    CloseLocalFile();
    std::string temp = ReceiveTempPattern(transfer->localName);
    // mkstemp writes the chosen name back into temp, so temp names the real file from here on.
    const int fd = mkstemp(temp.data());
    if (fd < 0) return LocalFileOpenFailed(transfer);
    fchmod(fd, ModeForReplacing(transfer->localName));
    m_localFile = fdopen(fd, "wb");
    if (m_localFile == nullptr) {
        // The error is recorded before close and unlink, so errno still holds fdopen's reason.
        const PPP_CONN_ERR failed = LocalFileOpenFailed(transfer);
        close(fd);
        unlink(temp.c_str());
        return failed;
    }
    m_receiveTempPath = temp;
    // The size stays 0 until the open reply reports it.
    transfer->total = 0;
    transfer->done = 0;

    const size_t nameLength = std::strlen(transfer->remoteName);
    // The remote name is sent with its terminating zero; the identity block chooses between the
    // two open codes.
    SendPacket(UseAltOpen() ? LUMI_FOPEN_ALT : LUMI_FOPEN, 0,
               {reinterpret_cast<const uint8_t*>(transfer->remoteName), nameLength + 1});
    ChangeState(LUMS_FOPEN);
    return PPP_CONN_ERR_SUCCESS;
}

PPP_CONN_ERR CPPPConn::ContinueReceiveFile() {
    const PacketView packet = m_receiver.Packet();
    m_fileHandle = packet.Parameter();
    if (m_fileHandle == 0) {
        m_log.Printf("ContinueReceiveFile(1)\n");
        return PPP_CONN_ERR_REMOTE_FILE_OPEN;
    }
    if (packet.Length() != 13) {
        m_log.Printf("ERR:ContinueReceiveFile(2) - len=%d, Expected %d\n", packet.Length(), 13);
        return PPP_CONN_ERR_REMOTE_FILE_OPEN;
    }
    // The file size sits at byte offset 4 of the reply's data, least significant byte first.
    m_transfer->total = static_cast<int32_t>(GetLittleEndian32(packet.data().data() + 4));
    m_transfer->done = 0;
    m_log.Printf("Got handle response. File = 0x%x. size = 0x%x\n", m_fileHandle,
                 static_cast<unsigned>(m_transfer->total));
    SendPacket(LUMI_FREAD, static_cast<uint8_t>(m_fileHandle));
    return PPP_CONN_ERR_SUCCESS;
}

void CPPPConn::HandleReadData() {
    const PacketView packet = m_receiver.Packet();
    // Without its sequence byte the packet carries nothing to check or store.
    if (packet.Length() < 6) return;
    const auto data = packet.data();
    // data[0] is the sequence byte, so the file bytes are everything after it.
    const size_t n = data.size() - 1;
    m_log.Printf("code=0x%x, param=0x%x, l=0x%x, ack=0x%x\n", packet.Code(), packet.Parameter(),
                 packet.Length(), data[0]);
    // A chunk that answers an earlier request is dropped, and nothing is written.
    if (data[0] != LastSequenceSent()) {
        m_log.Printf("File read doesn't match, expected %x, Got %x\n", LastSequenceSent(), data[0]);
        return;
    }
    m_transfer->done += static_cast<int32_t>(n);
    if (std::fwrite(data.data() + 1, 1, n, m_localFile) != n || std::fflush(m_localFile) != 0) {
        // A full disk must not pass for a complete file: stop the reader and fail.
        m_lastOsError.store(static_cast<unsigned long>(errno));
        m_result = PPP_CONN_ERR_LOCAL_FILE_OPEN;
        SendPacket(LUMI_FCANCEL, static_cast<uint8_t>(m_fileHandle));
        ChangeState(LUMS_FCANCEL);
        CompleteCommandInProgress();
        return;
    }
    // A full 2048-byte chunk means more may follow; a shorter chunk ends the file. Example: 5000
    // bytes arrive as 2048, 2048 and 904, and the 904-byte chunk triggers the close.
    if (n == kChunkSize) {
        SendPacket(LUMI_FREAD, static_cast<uint8_t>(m_fileHandle));
    } else {
        SendPacket(LUMI_FCLOSE, static_cast<uint8_t>(m_fileHandle));
        ChangeState(LUMS_FCLOSE);
    }
    NotifyProgress();
}

// Also deletes an unfinished receive's temp file, so an abandoned receive leaves the target
// untouched; calling it again does nothing.
void CPPPConn::CloseLocalFile() {
    if (m_localFile != nullptr) std::fclose(m_localFile);
    m_localFile = nullptr;
    if (!m_receiveTempPath.empty()) unlink(m_receiveTempPath.c_str());
    m_receiveTempPath.clear();
}

// A send has no temp path and is just closed. A successful receive is flushed, synced, closed and
// renamed over the target, and then its folder is flushed.
void CPPPConn::FinishLocalFile() {
    if (m_localFile == nullptr || m_receiveTempPath.empty()) {
        CloseLocalFile();
        return;
    }
    if (m_result == PPP_CONN_ERR_SUCCESS) {
        const bool written = std::fflush(m_localFile) == 0 && fsync(fileno(m_localFile)) == 0;
        const bool closed = std::fclose(m_localFile) == 0;
        m_localFile = nullptr;
        if (written && closed &&
            std::rename(m_receiveTempPath.c_str(), m_transfer->localName) == 0) {
            m_receiveTempPath.clear();
            if (FlushFolderOf(m_transfer->localName)) return;
        }
        // Any failed step turns the result into a local-file error. The temp file is then deleted
        // if the rename did not happen; if only the folder flush failed, the target has already
        // been replaced.
        m_lastOsError.store(static_cast<unsigned long>(errno));
        m_result = PPP_CONN_ERR_LOCAL_FILE_OPEN;
    }
    CloseLocalFile();
}

void CPPPConn::CompleteCommandInProgress() {
    m_log.Printf("CPPPConn::CompleteCommandInProgress: %d\n", m_transferInProgress ? 1 : 0);
    // Only the first call after a transfer starts does anything, so the caller is released once.
    if (!m_transferInProgress) return;
    // The file is finished first, so a failed rename is already in m_result when the progress call
    // reports it.
    FinishLocalFile();
    m_transfer->flags |= PPP_XFER_FLAG_ENDED;
    NotifyProgress();
    m_transferInProgress = false;
    ReleaseCaller();
}

void CPPPConn::NotifyProgress() {
    if (m_progCallback == nullptr) return;
    // The record's error fields are refreshed only when a progress callback is registered.
    m_transfer->pppError = m_result;
    m_transfer->osError = static_cast<uint32_t>(m_lastOsError.load());
    m_progCallback(m_progContext, m_transfer);
}
