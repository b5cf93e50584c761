// File transfers over the link against a scripted reader: exact packet sequences, refusals,
// mismatched answers, time-outs, aborts and cancels.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>

#include "EngineFixture.h"
#include "testing/TempFolder.h"
#include "testing/TestFiles.h"

namespace lumolink::test {
namespace {

using lumotest::PatternBytes;

using ::testing::ElementsAre;
using ::testing::Field;

// Handles are written in hex-free decimal here; the threshold named in the next comment decides
// whether a send pads its last chunk, and 20 lies above it.
constexpr uint8_t kBigHandle = 20;  // 12 and above: chunks go as they are
// Below that threshold: a send on this handle is expected to pad its last chunk with zeros to 1024
// bytes, e.g. 904 file bytes plus 120 zeros.
constexpr uint8_t kSmallHandle = 3;

// Every test here starts with the engine already connected and open at speedBit. Tests drive the
// engine on a second thread through StartTransfer and play the reader on the test thread.
class TransferTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A gtest fixture is constructed before SetUp runs, so a subclass constructor that changes
        // speedBit is seen here; SlowLineTest relies on that to connect at 9600.
        ConnectAndOpen(speedBit);
    }

    // Acknowledges every write until the close, returning the chunks received.
    std::vector<Bytes> AcceptWrites(uint8_t handle) {
        // Collects the data of each write in arrival order; a caller can join them to rebuild the
        // file.
        std::vector<Bytes> chunks;
        for (;;) {
            auto packet = reader.Next(5000);
            // No packet within 5000 ms ends the loop with what was gathered, so a transfer that
            // never closes cannot hold the test forever.
            if (!packet) return chunks;
            if (packet->code == LUMI_FCLOSE) {
                EXPECT_EQ(packet->parameter, handle);
                // The close is acknowledged before returning, so the engine can finish and the
                // caller's future becomes ready.
                reader.Send(LUMI_FCLOSE_ACK, 0, 0);
                return chunks;
            }
            // Other packets, such as checks, are skipped and left unanswered.
            if (packet->code != LUMI_FWRITE) continue;
            EXPECT_EQ(packet->parameter, handle);
            chunks.push_back(packet->data);
            // The acknowledgement echoes this write's own sequence, which is what the engine
            // matches it against.
            reader.Send(LUMI_FWRITE_ACK, 0, 0, AckFor(packet->sequence));
        }
    }

    // Answers reads with the given file in 2048-byte blocks.
    void ServeReads(const Bytes& file, uint8_t handle) {
        // Offset into the file of the next block to serve.
        size_t at = 0;
        for (;;) {
            auto packet = reader.Expect(LUMI_FREAD, 5000, true);
            // No read within 5000 ms stops serving without a close.
            if (!packet) return;
            EXPECT_EQ(packet->parameter, handle);
            // For a 5000-byte file the blocks are 2048, 2048 and 904 bytes. For a 2048-byte file
            // they are 2048, then 0, because a full block never ends the file.
            const size_t n = std::min<size_t>(2048, file.size() - at);
            // Each answer starts with the sequence of the read it answers, followed by the block.
            Bytes data{packet->sequence};
            data.insert(data.end(), file.begin() + static_cast<long>(at),
                        file.begin() + static_cast<long>(at + n));
            at += n;
            reader.Send(LUMI_READ_DATA, 0, 0, data);
            // A block shorter than 2048, including an empty one, is the end of the file for the
            // engine.
            if (n < 2048) break;
        }
        // After the last block the engine is expected to close the handle it read from.
        auto close = reader.Expect(LUMI_FCLOSE, 5000, true);
        ASSERT_TRUE(close);
        reader.Send(LUMI_FCLOSE_ACK, 0, 0);
    }

    // Local files for sending, and targets for receiving, live in this temporary folder.
    lumotest::TempFolder folder;
    // Speed bit passed to ConnectAndOpen; SlowLineTest lowers it to 9600.
    uint8_t speedBit = BAUD_BITS_115200;
};

TEST_F(TransferTest, SendsAFileInChunksAndReportsEachAcknowledgement) {
    const Bytes file = PatternBytes(5000);
    const std::string path = folder.Write("book.lx", file);
    // The file type given here, 7, is expected back as the create's parameter.
    CPPPTransfer transfer(path.c_str(), "book.lx", PPP_CONN_XFER_DIR_SEND, 1,
                          static_cast<LUMO_FILE_TYPE>(7), 42);
    auto result = StartTransfer(transfer);

    auto create = reader.Expect(LUMI_FCREATE);
    ASSERT_TRUE(create);
    EXPECT_EQ(create->parameter, 7);
    // 68 bytes: a 64-byte name field, zero-terminated and zero-filled, then a 4-byte size.
    ASSERT_EQ(create->data.size(), 68u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(create->data.data())), "book.lx");
    EXPECT_TRUE(std::all_of(create->data.begin() + 7, create->data.begin() + 64,
                            [](uint8_t b) { return b == 0; }));
    // 5000 is 0x1388, sent big-endian. This is unlike the little-endian size in a handle answer.
    EXPECT_EQ(Bytes(create->data.begin() + 64, create->data.end()), (Bytes{0, 0, 0x13, 0x88}));
    // Handle 20 is at or above the padding threshold, so chunks go unpadded; the answer carries 8
    // zero data bytes.
    reader.Send(LUMI_FHANDLE, 0, kBigHandle, Bytes(8, 0));

    const std::vector<Bytes> chunks = AcceptWrites(kBigHandle);
    ASSERT_EQ(result.get(), PPP_CONN_ERR_SUCCESS);
    // 5000 = 2048 + 2048 + 904.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].size(), 2048u);
    EXPECT_EQ(chunks[1].size(), 2048u);
    EXPECT_EQ(chunks[2].size(), 904u);
    Bytes joined;
    for (const Bytes& chunk : chunks) joined.insert(joined.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(joined, file);
    // One report per accepted acknowledgement, carrying the running byte count, then one more
    // flagged as ended.
    EXPECT_THAT(Reports(),
                ElementsAre(Field(&ProgressReport::done, 2048), Field(&ProgressReport::done, 4096),
                            Field(&ProgressReport::done, 5000),
                            Field(&ProgressReport::flags, PPP_XFER_FLAG_ENDED)));
    EXPECT_EQ(Reports().back().pppError, PPP_CONN_ERR_SUCCESS);
    EXPECT_EQ(Reports().front().pppError, PPP_CONN_ERR_SUCCESS);

    // After a file the reader is busy until it answers the next check.
    ASSERT_TRUE(WaitUntil([&] { return engine->GetLinkState() == LUMS_BUSY; }));
    // The engine is expected to check the reader after the file; answering that check is what
    // returns the link to LUMS_OPEN.
    ASSERT_TRUE(reader.Expect(LUMI_CHECK, 5000, false));
    reader.SendCheckData();
    EXPECT_TRUE(WaitUntil([&] { return engine->GetLinkState() == LUMS_OPEN; }));
}

TEST_F(TransferTest, ShortChunksForSmallHandlesArePaddedWithZerosAndTheFileStillCloses) {
    const Bytes file = PatternBytes(5000);
    const std::string path = folder.Write("font.lxf", file);
    CPPPTransfer transfer(path.c_str(), "LARGE.LXF", PPP_CONN_XFER_DIR_SEND, 1,
                          LUMO_FILE_TYPE_DEFAULT, 1);
    auto result = StartTransfer(transfer);
    ASSERT_TRUE(reader.Expect(LUMI_FCREATE));
    reader.Send(LUMI_FHANDLE, 0, kSmallHandle, Bytes(8, 0));
    const std::vector<Bytes> chunks = AcceptWrites(kSmallHandle);
    ASSERT_EQ(result.get(), PPP_CONN_ERR_SUCCESS);
    ASSERT_EQ(chunks.size(), 3u);
    // The 904 remaining bytes travel in a chunk padded to 1024.
    ASSERT_EQ(chunks[2].size(), 1024u);
    EXPECT_EQ(Bytes(chunks[2].begin(), chunks[2].begin() + 904),
              Bytes(file.begin() + 4096, file.end()));
    EXPECT_TRUE(
        std::all_of(chunks[2].begin() + 904, chunks[2].end(), [](uint8_t b) { return b == 0; }));
    // The padding is not counted: done stays at the file size, not 4096 + 1024.
    EXPECT_EQ(transfer.done, 5000);
}

TEST_F(TransferTest, MismatchedAcknowledgementIsIgnoredAndTheChunkRepeatedUnchanged) {
    const std::string path = folder.Write("a.lx", PatternBytes(3000));
    CPPPTransfer transfer(path.c_str(), "a.lx", PPP_CONN_XFER_DIR_SEND, 1, LUMO_FILE_TYPE_DEFAULT,
                          1);
    auto result = StartTransfer(transfer);
    ASSERT_TRUE(reader.Expect(LUMI_FCREATE));
    // A handle answer with only 4 data bytes; per the comment, the acknowledgement that suits it
    // is 9 bytes long.
    reader.Send(LUMI_FHANDLE, 0, kBigHandle, Bytes(4, 0));  // old firmware: length 9
    auto first = reader.Expect(LUMI_FWRITE);
    ASSERT_TRUE(first);
    // A sequence one ahead of the write is not taken as its acknowledgement.
    reader.Send(LUMI_FWRITE_ACK, 0, 0, AckFor(static_cast<uint8_t>(first->sequence + 1)));
    // An answer whose length fits neither form is dropped as well.
    reader.Send(LUMI_FWRITE_ACK, 0, 0, {first->sequence, 0});  // neither 9 nor 5 long
    auto again = reader.Expect(LUMI_FWRITE);
    ASSERT_TRUE(again);
    // The repeat is byte for byte the same frame, sequence included.
    EXPECT_EQ(again->frame, first->frame);
    // Neither rejected answer produced a progress report.
    EXPECT_TRUE(Reports().empty());
    reader.Send(LUMI_FWRITE_ACK, 0, 0);  // length 5: no sequence to check
    const std::vector<Bytes> rest = AcceptWrites(kBigHandle);
    EXPECT_EQ(result.get(), PPP_CONN_ERR_SUCCESS);
    // 3000 = 2048 acknowledged above plus one 952-byte chunk left.
    EXPECT_EQ(rest.size(), 1u);
}

TEST_F(TransferTest, EndsWithTheRightCodeWhenTheFileCannotGo) {
    // An empty local file. Creating it remotely still happens, but there is nothing to write.
    const std::string empty = folder.Write("empty.lx", std::string_view());
    {
        CPPPTransfer transfer(empty.c_str(), "empty.lx", PPP_CONN_XFER_DIR_SEND, 1,
                              LUMO_FILE_TYPE_DEFAULT, 1);
        auto result = StartTransfer(transfer);
        ASSERT_TRUE(reader.Expect(LUMI_FCREATE));
        reader.Send(LUMI_FHANDLE, 0, kBigHandle, Bytes(8, 0));
        EXPECT_EQ(result.get(), PPP_CONN_ERR_EOF_ON_SEND);
        EXPECT_TRUE(transfer.HasEnded());
        auto next = reader.Next(3000);
        ASSERT_TRUE(next);
        // After an empty file the engine sends neither a write nor a close; its next packet is a
        // check.
        EXPECT_EQ(next->code, LUMI_CHECK);  // back to LUMS_OPEN, no write, no close
        reader.SendCheckData();
    }
    {
        const std::string path = folder.Write("b.lx", PatternBytes(10));
        CPPPTransfer transfer(path.c_str(), "b.lx", PPP_CONN_XFER_DIR_SEND, 1,
                              LUMO_FILE_TYPE_DEFAULT, 1);
        auto result = StartTransfer(transfer);
        ASSERT_TRUE(reader.Expect(LUMI_FCREATE));
        // Handle 0 in the answer is taken as the reader refusing the file.
        reader.Send(LUMI_FHANDLE, 0, 0, Bytes(8, 0));
        EXPECT_EQ(result.get(), PPP_CONN_ERR_REMOTE_FILE_OPEN);
        EXPECT_TRUE(WaitUntil([&] { return engine->GetLinkState() == LUMS_OPEN; }));
    }
    {
        CPPPTransfer transfer((folder / "missing").c_str(), "m", PPP_CONN_XFER_DIR_SEND, 1,
                              LUMO_FILE_TYPE_DEFAULT, 1);
        // Called on the test thread. The missing local file fails the call before anything needs
        // answering.
        EXPECT_EQ(engine->TransferFile(&transfer), PPP_CONN_ERR_LOCAL_FILE_OPEN);
    }
    {
        // A name longer than its field is refused before anything is opened or sent.
        const std::string longName = (folder / std::string(220, 'n'));
        // The 220-character name under the folder is too long for the transfer's local name field.
        CPPPTransfer transfer(longName.c_str(), "n", PPP_CONN_XFER_DIR_RECEIVE, 1,
                              LUMO_FILE_TYPE_DEFAULT, 1);
        EXPECT_FALSE(transfer.LocalNameFits());
        EXPECT_EQ(engine->TransferFile(&transfer), PPP_CONN_ERR_LOCAL_FILE_OPEN);
        // EnableLogging refuses the same over-long path, with a different code.
        EXPECT_EQ(engine->EnableLogging(longName.c_str()), PPP_CONN_ERR_UNKNOWN);
    }
}

TEST_F(TransferTest, UnansweredWriteTimesOutAfterThreeIdenticalSends) {
    const std::string path = folder.Write("c.lx", PatternBytes(100));
    CPPPTransfer transfer(path.c_str(), "c.lx", PPP_CONN_XFER_DIR_SEND, 1, LUMO_FILE_TYPE_DEFAULT,
                          1);
    auto result = StartTransfer(transfer);
    ASSERT_TRUE(reader.Expect(LUMI_FCREATE));
    reader.Send(LUMI_FHANDLE, 0, kBigHandle, Bytes(8, 0));
    auto first = reader.Expect(LUMI_FWRITE);
    ASSERT_TRUE(first);
    // Two repeats of the first send, each within 3000 ms. With the first send that makes three,
    // after which the transfer gives up.
    for (int i = 0; i < 2; ++i) {
        auto repeat = reader.Expect(LUMI_FWRITE, 3000, false);
        ASSERT_TRUE(repeat);
        EXPECT_EQ(repeat->frame, first->frame);
    }
    EXPECT_EQ(result.get(), PPP_CONN_ERR_TIMEOUT);
    // Running out of repeats closes the whole link, not only the transfer.
    EXPECT_EQ(engine->GetLinkState(), LUMS_CLOSED);
    EXPECT_EQ(Reports().back().flags, PPP_XFER_FLAG_ENDED);
}

// The reader unplugged in the middle of a file: the transfer ends at once as not connected,
// rather than waiting out its time-outs and writing on to whatever is plugged in meanwhile.
TEST_F(TransferTest, APortLostInTheMiddleOfAFileEndsItAtOnce) {
    const std::string path = folder.Write("e.lx", PatternBytes(6000));
    CPPPTransfer transfer(path.c_str(), "e.lx", PPP_CONN_XFER_DIR_SEND, 1, LUMO_FILE_TYPE_DEFAULT,
                          1);
    auto result = StartTransfer(transfer);
    ASSERT_TRUE(reader.Expect(LUMI_FCREATE));
    reader.Send(LUMI_FHANDLE, 0, kBigHandle, Bytes(8, 0));
    ASSERT_TRUE(reader.Expect(LUMI_FWRITE));
    const auto lost = Clock::now();
    // This happens after the first write, before any acknowledgement.
    reader.Hangup();
    // 1500 ms is shorter than the 2000 ms time-out named elsewhere in this file. A result this
    // soon therefore cannot come from waiting the time-outs out.
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(1500)), std::future_status::ready);
    EXPECT_EQ(result.get(), PPP_CONN_ERR_NOT_CONNECTED);
    EXPECT_LT(MsBetween(lost, Clock::now()), 1500);
    EXPECT_EQ(engine->GetLinkState(), LUMS_CLOSED);
}

TEST_F(TransferTest, RemoteAbortEndsTheTransferAndLeavesTheReaderBusy) {
    const std::string path = folder.Write("d.lx", PatternBytes(4000));
    CPPPTransfer transfer(path.c_str(), "d.lx", PPP_CONN_XFER_DIR_SEND, 1, LUMO_FILE_TYPE_DEFAULT,
                          1);
    auto result = StartTransfer(transfer);
    ASSERT_TRUE(reader.Expect(LUMI_FCREATE));
    reader.Send(LUMI_FHANDLE, 0, kBigHandle, Bytes(8, 0));
    ASSERT_TRUE(reader.Expect(LUMI_FWRITE));
    // The abort arrives in place of the write's acknowledgement.
    reader.Send(LUMI_REMOTE_ABORT, 0, 0);
    EXPECT_EQ(result.get(), PPP_CONN_ERR_REMOTE_ABORT);
    // After the abort the link is expected to sit in LUMS_BUSY, as it does after a finished file.
    EXPECT_TRUE(WaitUntil([&] { return engine->GetLinkState() == LUMS_BUSY; }));
}

TEST_F(TransferTest, ReceivesFilesEndingAtTheFirstShortBlock) {
    for (size_t size : {size_t{100}, size_t{2048}, size_t{5000}}) {
        const Bytes file = PatternBytes(size, static_cast<uint8_t>(size));
        const std::string target = (folder / "got-" + std::to_string(size));
        CPPPTransfer transfer(target.c_str(), "__TITLES", PPP_CONN_XFER_DIR_RECEIVE, 1,
                              LUMO_FILE_TYPE_DEFAULT, 1);
        auto result = StartTransfer(transfer);
        auto open = reader.Expect(LUMI_FOPEN_ALT);  // the reader's firmware is 001.061 'R'
        ASSERT_TRUE(open);
        // The open carries the remote name with its terminating zero, 9 bytes, without the 64-byte
        // field a create uses.
        EXPECT_EQ(open->data, (Bytes{'_', '_', 'T', 'I', 'T', 'L', 'E', 'S', 0}));
        // The handle answer tells the size; transfer.total is later expected to equal it.
        reader.Send(LUMI_FHANDLE, 0, kSmallHandle, HandleData(static_cast<uint32_t>(size)));
        ServeReads(file, kSmallHandle);
        ASSERT_EQ(result.get(), PPP_CONN_ERR_SUCCESS) << size;
        EXPECT_EQ(lumotest::ReadBytes(target), file) << size;
        EXPECT_EQ(transfer.total, static_cast<int32_t>(size));
        // After each file the reader is checked. Answering the check returns the link to
        // LUMS_OPEN, so the next iteration's open is not held back by a busy link.
        ASSERT_TRUE(reader.Expect(LUMI_CHECK, 5000, false));
        reader.SendCheckData();
        ASSERT_TRUE(WaitUntil([&] { return engine->GetLinkState() == LUMS_OPEN; }));
    }
}

TEST_F(TransferTest, StaleReadAnswerIsIgnoredAndNotWritten) {
    const std::string target = (folder / "markup.la");
    CPPPTransfer transfer(target.c_str(), "Book.la", PPP_CONN_XFER_DIR_RECEIVE, 1,
                          LUMO_FILE_TYPE_DEFAULT, 1);
    auto result = StartTransfer(transfer);
    ASSERT_TRUE(reader.Expect(LUMI_FOPEN_ALT));
    reader.Send(LUMI_FHANDLE, 0, kSmallHandle, HandleData(3));
    auto read = reader.Expect(LUMI_FREAD);
    ASSERT_TRUE(read);
    // The previous read's sequence. This is a stale answer whose three bytes must not reach the
    // file.
    reader.Send(LUMI_READ_DATA, 0, 0, {static_cast<uint8_t>(read->sequence - 1), 'o', 'l', 'd'});
    // A length field claiming far more than the frame holds is dropped too.
    reader.SendFrameContent({0x80, 0x83, LUMI_READ_DATA, 0, 0xFF, 0xFF, 0, read->sequence, 'x'});
    // A second raw frame the engine must not take as this read's data.
    reader.SendFrameContent({0x80, 0x83, LUMI_READ_DATA, 0, 0x00, 0x05, 0});
    // Only the sequence byte: an empty block, shorter than 2048, ends the file.
    reader.Send(LUMI_READ_DATA, 0, 0, {read->sequence});
    auto close = reader.Expect(LUMI_FCLOSE);
    ASSERT_TRUE(close);
    reader.Send(LUMI_FCLOSE_ACK, 0, 0);
    ASSERT_EQ(result.get(), PPP_CONN_ERR_SUCCESS);
    // The empty target shows that none of the earlier answers were written.
    EXPECT_TRUE(lumotest::ReadBytes(target).empty());
}

TEST_F(TransferTest, RefusedOrTimedOutReceiveLeavesTheTargetAsItWas) {
    const Bytes kept = {'k', 'e', 'p', 't'};
    const std::string target = folder.Write("Book.la", kept);
    {
        CPPPTransfer transfer(target.c_str(), "Book.la", PPP_CONN_XFER_DIR_RECEIVE, 1,
                              LUMO_FILE_TYPE_DEFAULT, 1);
        auto result = StartTransfer(transfer);
        ASSERT_TRUE(reader.Expect(LUMI_FOPEN_ALT));
        // Handle 0 refuses the open, as in a send.
        reader.Send(LUMI_FHANDLE, 0, 0, HandleData(0));
        EXPECT_EQ(result.get(), PPP_CONN_ERR_REMOTE_FILE_OPEN);
    }
    {
        CPPPTransfer transfer(target.c_str(), "Book.la", PPP_CONN_XFER_DIR_RECEIVE, 1,
                              LUMO_FILE_TYPE_DEFAULT, 1);
        auto result = StartTransfer(transfer);
        ASSERT_TRUE(reader.Expect(LUMI_FOPEN_ALT, 5000, true));
        reader.Send(LUMI_FHANDLE, 0, kSmallHandle, HandleData(5000));
        auto read = reader.Expect(LUMI_FREAD);
        ASSERT_TRUE(read);
        Bytes block{read->sequence};
        // 2049 bytes are the sequence byte and a full 2048-byte block. The engine therefore asks
        // for more, and nothing answers.
        block.resize(2049, 'p');
        reader.Send(LUMI_READ_DATA, 0, 0, block);
        EXPECT_EQ(result.get(), PPP_CONN_ERR_TIMEOUT);  // the reader falls silent
    }
    // Neither the refusal nor the time-out touched the existing target's bytes.
    EXPECT_EQ(lumotest::ReadBytes(target), kept);
    // Exactly one entry remains in the folder: the target, with no partial file left beside it.
    EXPECT_EQ(std::distance(
                  std::filesystem::directory_iterator(std::filesystem::path(target).parent_path()),
                  std::filesystem::directory_iterator{}),
              1);
}

TEST_F(TransferTest, WriteErrorWhileReceivingCancelsAndFails) {
    const std::string target = (folder / "__TITLES");
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Exceeding RLIMIT_FSIZE sends SIGXFSZ, which by default ends the process. Ignored, the
    // oversized write fails with an error instead.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // 1000 bytes, less than the 2048-byte block served below, so writing the received block fails.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    CPPPTransfer transfer(target.c_str(), "__TITLES", PPP_CONN_XFER_DIR_RECEIVE, 1,
                          LUMO_FILE_TYPE_DEFAULT, 1);
    auto result = StartTransfer(transfer);
    ASSERT_TRUE(reader.Expect(LUMI_FOPEN_ALT));
    reader.Send(LUMI_FHANDLE, 0, kSmallHandle, HandleData(4000));
    auto read = reader.Expect(LUMI_FREAD);
    ASSERT_TRUE(read);
    Bytes block{read->sequence};
    block.resize(2049, 't');
    reader.Send(LUMI_READ_DATA, 0, 0, block);
    auto cancel = reader.Expect(LUMI_FCANCEL);
    // Waiting for the result first ensures the failing write has happened under the small limit.
    const PPP_CONN_ERR got = result.get();
    // The limit is restored before any ASSERT can leave the function, so a failure here cannot
    // carry the limit into later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->parameter, kSmallHandle);
    EXPECT_EQ(got, PPP_CONN_ERR_LOCAL_FILE_OPEN);
    // The partly written target is removed after the failure.
    EXPECT_FALSE(std::filesystem::exists(target));
    reader.Send(LUMI_FCANCEL_ACK, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return engine->GetLinkState() == LUMS_OPEN; }));
}

TEST_F(TransferTest, CancelReleasesTheCallerAtOnce) {
    const std::string target = (folder / "x");
    CPPPTransfer transfer(target.c_str(), "x", PPP_CONN_XFER_DIR_RECEIVE, 1, LUMO_FILE_TYPE_DEFAULT,
                          1);
    auto result = StartTransfer(transfer);
    ASSERT_TRUE(reader.Expect(LUMI_FOPEN_ALT));
    reader.Send(LUMI_FHANDLE, 0, kSmallHandle, HandleData(9000));
    ASSERT_TRUE(reader.Expect(LUMI_FREAD));
    // The transfer is waiting for the read's answer, which never comes.
    EXPECT_EQ(engine->CancelFileTransfer(), PPP_CONN_ERR_SUCCESS);
    // The caller gets its result before the reader has answered the cancel.
    EXPECT_EQ(result.get(), PPP_CONN_ERR_CANCELLED);
    EXPECT_TRUE(transfer.HasEnded());
    EXPECT_EQ(Reports().back().pppError, PPP_CONN_ERR_CANCELLED);
    // The cancel is sent to the reader only after the caller was released, naming the handle being
    // read.
    auto cancel = reader.Expect(LUMI_FCANCEL);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->parameter, kSmallHandle);
    reader.Send(LUMI_FCANCEL_ACK, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return engine->GetLinkState() == LUMS_OPEN; }));
}

// Starts a send while the reader is busy after a file, so that the command waits.
class BusyTest : public TransferTest {
protected:
    void MakeBusy() {
        // This status answer is expected to put the link in LUMS_BUSY.
        reader.Send(LUMI_STATUS_RESP, 0, 0, {0, 0, 0, 0, 1});
        ASSERT_TRUE(WaitUntil([&] { return engine->GetLinkState() == LUMS_BUSY; }));
    }
};

TEST_F(BusyTest, CancelReleasesACommandWaitingForTheBusyReaderAndItNeverRuns) {
    MakeBusy();
    const std::string path = folder.Write("e.lx", PatternBytes(10));
    CPPPTransfer transfer(path.c_str(), "e.lx", PPP_CONN_XFER_DIR_SEND, 1, LUMO_FILE_TYPE_DEFAULT,
                          1);
    auto result = StartTransfer(transfer);
    // Leaves time for TransferFile to reach its wait on the busy link before the cancel.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(engine->CancelFileTransfer(), PPP_CONN_ERR_SUCCESS);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(result.get(), PPP_CONN_ERR_CANCELLED);
    ASSERT_TRUE(reader.Expect(LUMI_CHECK, 5000, false));
    reader.SendCheckData();
    ASSERT_TRUE(WaitUntil([&] { return engine->GetLinkState() == LUMS_OPEN; }));
    // The cancelled command is not run once the link reopens: no create follows within 2500 ms.
    EXPECT_FALSE(reader.Expect(LUMI_FCREATE, 2500, true));
}

TEST_F(BusyTest, CommandWaitingForALostReaderIsReleasedAsNotConnected) {
    MakeBusy();
    const std::string path = folder.Write("f.lx", PatternBytes(10));
    CPPPTransfer transfer(path.c_str(), "f.lx", PPP_CONN_XFER_DIR_SEND, 1, LUMO_FILE_TYPE_DEFAULT,
                          1);
    // The reader leaves the busy state unanswered here. The test expects the wait to end within 10
    // s as not connected, with the link closed.
    auto result = StartTransfer(transfer);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), PPP_CONN_ERR_NOT_CONNECTED);
    EXPECT_EQ(engine->GetLinkState(), LUMS_CLOSED);
}

TEST_F(BusyTest, CommandWaitingForTheBusyReaderRunsOnceItAnswers) {
    MakeBusy();
    const std::string path = folder.Write("g.lx", PatternBytes(10));
    CPPPTransfer transfer(path.c_str(), "g.lx", PPP_CONN_XFER_DIR_SEND, 1, LUMO_FILE_TYPE_DEFAULT,
                          1);
    auto result = StartTransfer(transfer);
    // 300 ms on, the transfer is still pending, since the link is busy.
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    auto create = reader.Expect(LUMI_FCREATE, 5000, true);
    ASSERT_TRUE(create);
    reader.Send(LUMI_FHANDLE, 0, kBigHandle, Bytes(8, 0));
    AcceptWrites(kBigHandle);
    EXPECT_EQ(result.get(), PPP_CONN_ERR_SUCCESS);
}

// The open is left unanswered, so TransferFile is still waiting when the engine is destroyed.
TEST_F(TransferTest, DestroyingTheEngineReleasesAWaitingTransferQuickly) {
    const std::string target = (folder / "y");
    CPPPTransfer transfer(target.c_str(), "y", PPP_CONN_XFER_DIR_RECEIVE, 1, LUMO_FILE_TYPE_DEFAULT,
                          1);
    auto result = StartTransfer(transfer);
    ASSERT_TRUE(reader.Expect(LUMI_FOPEN_ALT));
    const auto started = std::chrono::steady_clock::now();
    engine.reset();
    // Destroying the engine must not wait out the transfer's time-out; it has to return within 500
    // ms.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    EXPECT_NE(result.get(), PPP_CONN_ERR_SUCCESS);
    EXPECT_TRUE(transfer.HasEnded());
}

// At 9600 bit/s a whole chunk takes longer on the wire than the time-out of 2000 ms.
class SlowLineTest : public TransferTest {
protected:
    // Set in the constructor, which runs before SetUp connects.
    SlowLineTest() { speedBit = BAUD_BITS_9600; }
    // Ten bits on the wire per byte at 9600 bit/s. For example, 2048 bytes take 2048 * 10 * 1000 /
    // 9600 = 2133 ms.
    static long WireMs(size_t bytes) { return static_cast<long>(bytes * 10 * 1000 / 9600); }
};

TEST_F(SlowLineTest, AnUnansweredChunkIsSentAgainOnlyWhenItHasLeftTheLineAndTheTimeOutPassed) {
    const std::string path = folder.Write("slow.lx", PatternBytes(2048));
    CPPPTransfer transfer(path.c_str(), "slow.lx", PPP_CONN_XFER_DIR_SEND, 1,
                          LUMO_FILE_TYPE_DEFAULT, 1);
    auto result = StartTransfer(transfer);
    ASSERT_TRUE(reader.Expect(LUMI_FCREATE));
    reader.Send(LUMI_FHANDLE, 0, kBigHandle, Bytes(8, 0));
    auto first = reader.Expect(LUMI_FWRITE);
    ASSERT_TRUE(first);
    // The pseudo-terminal hands the frame over at once; on a cable it takes this long.
    const auto written = Clock::now();
    const long onWireMs = WireMs(first->frame.size());
    // The write frame holds a full 2048-byte chunk plus framing, so it lasts over 2133 ms and
    // exceeds the 2000 ms time-out.
    ASSERT_GT(onWireMs, 2000);
    auto again = reader.Next(onWireMs + 6000);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->frame, first->frame);
    // The repeat may come only after the frame's time on the wire plus the 2000 ms time-out, less
    // 50 ms of slack.
    EXPECT_GE(MsBetween(written, Clock::now()), onWireMs + 2000 - 50);
    reader.Send(LUMI_FWRITE_ACK, 0, 0, AckFor(again->sequence));
    AcceptWrites(kBigHandle);
    EXPECT_EQ(result.get(), PPP_CONN_ERR_SUCCESS);
}

TEST_F(SlowLineTest, AnAnswerStillArrivingIsNotTakenForALostOne) {
    const Bytes file = PatternBytes(100);
    const std::string target = (folder / "slow.la");
    CPPPTransfer transfer(target.c_str(), "slow.la", PPP_CONN_XFER_DIR_RECEIVE, 1,
                          LUMO_FILE_TYPE_DEFAULT, 1);
    auto result = StartTransfer(transfer);
    ASSERT_TRUE(reader.Expect(LUMI_FOPEN_ALT));
    reader.Send(LUMI_FHANDLE, 0, kSmallHandle, HandleData(100));
    auto read = reader.Expect(LUMI_FREAD);
    ASSERT_TRUE(read);
    Bytes data{read->sequence};
    data.insert(data.end(), file.begin(), file.end());
    const Bytes frame = reader.Frame(LUMI_READ_DATA, 0, 0, data);
    // The answer trickles in for three seconds, as a long one does on a slow line; the host
    // must not ask again meanwhile.
    const size_t piece = frame.size() / 6 + 1;
    for (size_t at = 0; at < frame.size(); at += piece) {
        const auto end = frame.begin() + static_cast<long>(std::min(at + piece, frame.size()));
        reader.SendRaw(Bytes(frame.begin() + static_cast<long>(at), end));
        // No quiet wait after the last piece, since the engine then goes on to close.
        if (end != frame.end()) {
            EXPECT_TRUE(reader.Quiet(600));
        }
    }
    auto close = reader.Expect(LUMI_FCLOSE);
    ASSERT_TRUE(close);
    reader.Send(LUMI_FCLOSE_ACK, 0, 0);
    ASSERT_EQ(result.get(), PPP_CONN_ERR_SUCCESS);
    EXPECT_EQ(lumotest::ReadBytes(target), file);
}

TEST_F(TransferTest, NoiseOnTheLineCannotPutOffTheTimeOutForLong) {
    const std::string path = folder.Write("noise.lx", PatternBytes(100));
    CPPPTransfer transfer(path.c_str(), "noise.lx", PPP_CONN_XFER_DIR_SEND, 1,
                          LUMO_FILE_TYPE_DEFAULT, 1);
    auto result = StartTransfer(transfer);
    ASSERT_TRUE(reader.Expect(LUMI_FCREATE));
    reader.Send(LUMI_FHANDLE, 0, kBigHandle, Bytes(8, 0));
    auto first = reader.Expect(LUMI_FWRITE);
    ASSERT_TRUE(first);
    const auto written = Clock::now();
    std::optional<HostPacket> again;
    // The loop gives up after 8000 ms without a repeat.
    while (!again && MsBetween(written, Clock::now()) < 8000) {
        // Two bytes of noise before each 100 ms wait keep noise arriving throughout the time-out.
        reader.SendRaw({0x55, 0xAA});  // never a frame
        again = reader.Next(100);
    }
    ASSERT_TRUE(again);
    EXPECT_EQ(again->frame, first->frame);
    // The longest frame the link takes lasts under 900 ms at 115200 bit/s.
    EXPECT_LT(MsBetween(written, Clock::now()), 2000 + 900 + 1500);
    reader.Send(LUMI_FWRITE_ACK, 0, 0, AckFor(again->sequence));
    AcceptWrites(kBigHandle);
    EXPECT_EQ(result.get(), PPP_CONN_ERR_SUCCESS);
}

}  // namespace
}  // namespace lumolink::test
