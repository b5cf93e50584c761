/*
 * Drives a ReaderSession directly, with no serial line in between. The fixture builds packets as
 * the host would, passes them to Handle with an explicit time, and decodes each reply through a
 * host-side FrameReceiver into an Answer. Because Tick, LineActive and Listening also take chosen
 * time points, speed fall-back, busy periods and restarts are checked without waiting. The session
 * is built over fixture members for settings, files, flash and line faults, so tests inspect
 * stored files and settings through them after each exchange.
 */
#include "lumosim/ReaderSession.h"

#include <gtest/gtest.h>

#include "lumosim/Flash.h"
#include "lumosim/LineFaults.h"
#include "lumosim/ReaderFiles.h"
#include "lumosim/ReaderPackets.h"
#include "lumosim/ReaderSettings.h"
#include "lumowriter/ReaderSoftware.h"
#include "testing/TempFolder.h"
#include "testing/TestFiles.h"

namespace lumosim {
namespace {

using namespace std::chrono_literals;
using lumotest::Bytes;
using Clock = ReaderSession::Clock;

// For events other than Packet, such as BadLength, only event is filled in.
struct Answer {
    uint8_t code = 0;
    uint8_t parameter = 0;
    uint16_t length = 0;
    std::vector<uint8_t> data;
    lumolink::FrameEvent event = lumolink::FrameEvent::None;
};

class ReaderSessionTest : public ::testing::Test {
protected:
    void StartSession(SessionOptions options = {}) {
        // Emplacing replaces any earlier session, so a test may restart with new options. The
        // second callback ignores its string.
        session_.emplace(
            settings_, files_, options, faults_,
            [this](std::span<const uint8_t> frame) { Receive(frame); }, [](const std::string&) {});
    }

    // The answers as the host's receiver sees them.
    void Receive(std::span<const uint8_t> frame) {
        // Frames are fed to the host receiver byte by byte. Every event except None and Empty
        // yields one Answer.
        for (uint8_t byte : frame) {
            const lumolink::FrameEvent event = host_.PutByte(byte);
            if (event == lumolink::FrameEvent::None || event == lumolink::FrameEvent::Empty)
                continue;
            Answer answer;
            answer.event = event;
            if (event == lumolink::FrameEvent::Packet) {
                const auto packet = host_.Packet();
                answer.code = packet.Code();
                answer.parameter = packet.Parameter();
                answer.length = packet.Length();
                answer.data.assign(packet.data().begin(), packet.data().end());
            }
            answers_.push_back(answer);
        }
    }

    Answer Ask(uint8_t code, uint8_t parameter = 0, std::vector<uint8_t> data = {},
               Clock::time_point now = Clock::now()) {
        // The header is code, sequence, a big-endian 16-bit length counting these 5 header bytes,
        // then the parameter. A 68-byte create payload gives length 73, sent as 0x00 0x49. The
        // sequence starts at 0x40 and goes up by one per Ask.
        const auto length = static_cast<uint16_t>(data.size() + 5);
        std::vector<uint8_t> packet = {code, sequence_++, static_cast<uint8_t>(length >> 8),
                                       static_cast<uint8_t>(length), parameter};
        packet.insert(packet.end(), data.begin(), data.end());
        // Kept so Repeat can send identical bytes, sequence number included.
        last_ = packet;
        return Deliver(packet, now);
    }

    // The host sends its last packet again, unchanged.
    Answer Repeat() { return Deliver(last_, Clock::now()); }

    Answer Deliver(const std::vector<uint8_t>& packet, Clock::time_point now) {
        answers_.clear();
        session_->Handle(lumolink::PacketView(packet), now);
        // Every packet must draw exactly one reply frame. Otherwise an empty Answer is returned so
        // the test can go on and report more.
        EXPECT_EQ(answers_.size(), 1u);
        return answers_.empty() ? Answer{} : answers_.back();
    }

    // The name sits zero-padded in the first 64 bytes and the size is big-endian in bytes 64 to
    // 67. For example, 3000 is sent as 00 00 0B B8.
    std::vector<uint8_t> CreateData(const std::string& name, uint32_t size) {
        std::vector<uint8_t> data(68, 0);
        std::copy(name.begin(), name.end(), data.begin());
        for (int i = 0; i < 4; ++i) data[64 + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
        return data;
    }

    std::vector<uint8_t> NameData(const std::string& name) {
        std::vector<uint8_t> data = Bytes(name);
        data.push_back(0);
        return data;
    }

    // Acknowledgements and read data carry this value in data[0].
    uint8_t LastSequence() const { return static_cast<uint8_t>(sequence_ - 1); }

    lumotest::TempFolder folder_;
    Flash flash_{folder_.Path(), 1 << 20};
    ReaderSettings settings_;
    ReaderFiles files_{flash_, settings_};
    LineFaults faults_{0, 0, 1};
    std::optional<ReaderSession> session_;
    lumolink::FrameReceiver host_{lumolink::LinkSide::Host};
    std::vector<Answer> answers_;
    std::vector<uint8_t> last_;
    uint8_t sequence_ = 0x40;
};

// The identity fills a 40-byte field. The find_first_not_of check below proves that everything
// after the text is zero.
TEST_F(ReaderSessionTest, CheckIsAnsweredWithTheIdentity) {
    StartSession();
    const Answer answer = Ask(lumolink::LUMI_CHECK);
    ASSERT_EQ(answer.code, lumolink::LUMI_CHECK_DATA);
    ASSERT_EQ(answer.data.size(), 40u);
    const std::string identity(answer.data.begin(), answer.data.end());
    EXPECT_EQ(identity.substr(0, identity.find('\0')), "001.024-RM-024-R/LUMOSIM-0001");
    EXPECT_EQ(identity.find_first_not_of('\0', identity.find('\0')), std::string::npos);
}

TEST_F(ReaderSessionTest, AShortIdentityCarriesOnlyItsText) {
    SessionOptions options;
    options.shortIdentity = true;
    StartSession(options);
    const Answer answer = Ask(lumolink::LUMI_CHECK);
    EXPECT_EQ(std::string(answer.data.begin(), answer.data.end()), "001.024-RM-024-R/LUMOSIM-0001");
}

// The chosen bit is the highest one that both masks share. 0x0C & 0x1F leaves 0x0C, giving 0x08.
// 0x1F & 0x06 leaves 0x06, giving 0x04. 0x18 & 0x01 shares nothing, so 0x00 is acknowledged and
// the line stays at 57600.
TEST_F(ReaderSessionTest, SpeedNegotiationChoosesTheHighestCommonSpeed) {
    struct Case {
        uint8_t readerSpeeds, hostMask, chosen;
        unsigned speed;
    };
    for (const Case& c : {Case{0x1F, 0x1F, 0x10, 115200}, Case{0x0C, 0x1F, 0x08, 57600},
                          Case{0x1F, 0x06, 0x04, 19200}, Case{0x18, 0x01, 0x00, 57600}}) {
        SessionOptions options;
        options.speeds = c.readerSpeeds;
        StartSession(options);
        const Answer answer = Ask(lumolink::LUMI_NEGOTIATE_BAUD, c.hostMask);
        EXPECT_EQ(answer.code, lumolink::LUMI_BAUD_ACK);
        EXPECT_EQ(answer.parameter, c.chosen);
        EXPECT_EQ(session_->LineSpeed(), c.speed);
    }
}

TEST_F(ReaderSessionTest, TheLineFallsBackToTheDefaultSpeedOnlyAfterThreeQuietSeconds) {
    StartSession();
    const Clock::time_point start = Clock::now();
    Ask(lumolink::LUMI_NEGOTIATE_BAUD, 0x01, {}, start);
    ASSERT_EQ(session_->LineSpeed(), 2400u);
    // A frame that takes nine seconds on the line at 2400 bit/s, after the last packet.
    session_->LineActive(start + 9s);
    session_->Tick(start + 11s);
    EXPECT_EQ(session_->LineSpeed(), 2400u);
    EXPECT_EQ(session_->NextTimer(), start + 12s);
    session_->Tick(start + 12s);
    EXPECT_EQ(session_->LineSpeed(), 57600u);
}

TEST_F(ReaderSessionTest, AWrittenFileIsStoredOnceEvenWhenChunksAreRepeated) {
    StartSession();
    const std::vector<uint8_t> content(3000, 0x5A);
    // The handle answer is 13 bytes long, and its parameter is a non-zero handle.
    Answer answer = Ask(lumolink::LUMI_FCREATE, 0, CreateData("Book.lx", 3000));
    ASSERT_EQ(answer.code, lumolink::LUMI_FHANDLE);
    ASSERT_EQ(answer.length, 13);
    const uint8_t handle = answer.parameter;
    ASSERT_NE(handle, 0);

    answer = Ask(lumolink::LUMI_FWRITE, handle, {content.begin(), content.begin() + 2048});
    EXPECT_EQ(answer.code, lumolink::LUMI_FWRITE_ACK);
    EXPECT_EQ(answer.length, 9);
    EXPECT_EQ(answer.data[0], LastSequence());
    // The acknowledgement was lost: the host sends the same chunk again.
    const Answer again = Repeat();
    EXPECT_EQ(again.code, lumolink::LUMI_FWRITE_ACK);
    EXPECT_EQ(again.data[0], LastSequence());

    std::vector<uint8_t> last(content.begin() + 2048, content.end());
    last.resize(1024, 0);  // rounded up to a multiple of 512
    answer = Ask(lumolink::LUMI_FWRITE, handle, last);
    EXPECT_EQ(answer.data[0], LastSequence());
    EXPECT_EQ(Ask(lumolink::LUMI_FCLOSE, handle).code, lumolink::LUMI_FCLOSE_ACK);
    EXPECT_EQ(Repeat().code, lumolink::LUMI_FCLOSE_ACK);

    // The stored file is exactly 3000 bytes, so the zero padding past the declared size was
    // dropped.
    EXPECT_EQ(lumotest::ReadBytes(folder_.Path() / "Book.lx"), content);
    EXPECT_EQ(session_->Stats().filesStored, 1u);
    EXPECT_EQ(session_->Stats().repeats, 2u);
}

TEST_F(ReaderSessionTest, AFileIsReadInBlocksAndARepeatedReadGetsTheSameBlock) {
    StartSession();
    std::vector<uint8_t> content(2048 + 100);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(flash_.Write("Book.la", content));

    // The name is asked as book.LA for a file stored as Book.la, so the lookup ignores case.
    Answer answer = Ask(lumolink::LUMI_FOPEN_ALT, 0, NameData("book.LA"));
    ASSERT_EQ(answer.code, lumolink::LUMI_FHANDLE);
    ASSERT_EQ(answer.length, 13);
    // Unlike CreateData, the size in the handle answer is little-endian, in data[4] to data[7].
    const uint32_t size = answer.data[4] | answer.data[5] << 8 | answer.data[6] << 16 |
                          uint32_t(answer.data[7]) << 24;
    EXPECT_EQ(size, content.size());
    const uint8_t handle = answer.parameter;

    answer = Ask(lumolink::LUMI_FREAD, handle);
    ASSERT_EQ(answer.code, lumolink::LUMI_READ_DATA);
    EXPECT_EQ(answer.data[0], LastSequence());
    // 5 header bytes plus the sequence byte, then a full 2048-byte block. The second read returns
    // the remaining 100 bytes.
    EXPECT_EQ(answer.length, 6 + 2048);
    EXPECT_EQ(Repeat().data, answer.data);

    answer = Ask(lumolink::LUMI_FREAD, handle);
    EXPECT_EQ(answer.data[0], LastSequence());
    ASSERT_EQ(answer.data.size(), 1u + 100);
    EXPECT_TRUE(std::equal(answer.data.begin() + 1, answer.data.end(), content.begin() + 2048));
    EXPECT_EQ(Ask(lumolink::LUMI_FCLOSE, handle).code, lumolink::LUMI_FCLOSE_ACK);
}

TEST_F(ReaderSessionTest, RefusedAndUnknownFilesGetHandleZero) {
    files_.SetRefused({"*.lxf"});
    StartSession();
    // Handle 0 means no file, for a refused name, an unknown name and create data shorter than 68
    // bytes alike.
    EXPECT_EQ(Ask(lumolink::LUMI_FCREATE, 0, CreateData("SMALL.LXF", 10)).parameter, 0);
    EXPECT_EQ(Ask(lumolink::LUMI_FOPEN, 0, NameData("nothing.lx")).parameter, 0);
    EXPECT_EQ(Ask(lumolink::LUMI_FCREATE, 0, {1, 2, 3}).parameter, 0);  // too short to name a file
    // Writing to a handle that is not open is answered with an abort, not silence.
    EXPECT_EQ(Ask(lumolink::LUMI_FWRITE, 9, {1, 2}).code, lumolink::LUMI_REMOTE_ABORT);
    EXPECT_EQ(Ask(lumolink::LUMI_FREAD, 9).code, lumolink::LUMI_REMOTE_ABORT);
}

TEST_F(ReaderSessionTest, BusyAfterAFileThenIdentityAgain) {
    SessionOptions options;
    options.busyAfterFile = 500ms;
    StartSession(options);
    const auto start = Clock::now();
    // The busy time starts at the close, so +100 ms is inside it and +600 ms is past its 500 ms.
    const uint8_t handle = Ask(lumolink::LUMI_FCREATE, 0, CreateData("a.txt", 1)).parameter;
    Ask(lumolink::LUMI_FWRITE, handle, {'x'}, start);
    Ask(lumolink::LUMI_FCLOSE, handle, {}, start);

    Answer answer = Ask(lumolink::LUMI_CHECK, 0, {}, start + 100ms);
    ASSERT_EQ(answer.code, lumolink::LUMI_STATUS_RESP);
    // Bit 0 of data[4] in the status answer marks the reader as busy.
    EXPECT_EQ(answer.data[4] & 1, 1);
    EXPECT_EQ(Ask(lumolink::LUMI_CHECK, 0, {}, start + 600ms).code, lumolink::LUMI_CHECK_DATA);
    answer = Ask(lumolink::LUMI_STATUS, 0, {}, start + 600ms);
    EXPECT_EQ(answer.data[4] & 1, 0);
}

TEST_F(ReaderSessionTest, RemoteAbortAndCancelLeaveNoFile) {
    SessionOptions options;
    options.abortAfter = 2048;
    StartSession(options);
    uint8_t handle = Ask(lumolink::LUMI_FCREATE, 0, CreateData("big.lx", 5000)).parameter;
    // abortAfter 2048 makes the first 2048-byte chunk end the transfer.
    EXPECT_EQ(Ask(lumolink::LUMI_FWRITE, handle, std::vector<uint8_t>(2048)).code,
              lumolink::LUMI_REMOTE_ABORT);

    handle = Ask(lumolink::LUMI_FCREATE, 0, CreateData("small.lx", 100)).parameter;
    EXPECT_EQ(Ask(lumolink::LUMI_FWRITE, handle, std::vector<uint8_t>(100)).code,
              lumolink::LUMI_FWRITE_ACK);
    // A cancelled file is not kept even though a close follows. Only the abort counts in aborts,
    // not the cancel.
    EXPECT_EQ(Ask(lumolink::LUMI_FCANCEL, handle).code, lumolink::LUMI_FCANCEL_ACK);
    EXPECT_EQ(Ask(lumolink::LUMI_FCLOSE, handle).code, lumolink::LUMI_FCLOSE_ACK);

    EXPECT_TRUE(flash_.ListNames().empty());
    EXPECT_EQ(session_->Stats().aborts, 1u);
}

TEST_F(ReaderSessionTest, ResetRestartsTheReaderAtTheDefaultSpeed) {
    SessionOptions options;
    options.restartTime = 1s;
    StartSession(options);
    Ask(lumolink::LUMI_NEGOTIATE_BAUD, 0x10);
    // The reset arrives as a command file. After the close the reader stops listening until
    // restartTime has passed, and the negotiated 115200 gives way to 57600.
    const std::string commands = "CMD!\r\nRESET\r\n";
    const auto now = Clock::now();
    const uint8_t handle =
        Ask(lumolink::LUMI_FCREATE, 0, CreateData("__CMDFILE", uint32_t(commands.size())))
            .parameter;
    Ask(lumolink::LUMI_FWRITE, handle, Bytes(commands), now);
    EXPECT_EQ(Ask(lumolink::LUMI_FCLOSE, handle, {}, now).code, lumolink::LUMI_FCLOSE_ACK);

    EXPECT_FALSE(session_->Listening(now + 500ms));
    EXPECT_EQ(session_->LineSpeed(), 57600u);
    session_->Tick(now + 1100ms);
    EXPECT_TRUE(session_->Listening(now + 1100ms));
}

// A reader restarts once it has stored new software, when it is one that does.
TEST_F(ReaderSessionTest, NewSoftwareRestartsAReaderThatRestartsOnUpdate) {
    // Storing an ordinary edition never stops listening. Storing the version part always updates
    // the firmware, but only a reader with restartOnUpdate stops listening, and only until the 1 s
    // restart is over.
    for (const bool restarts : {false, true}) {
        SessionOptions options;
        options.restartTime = 1s;
        options.restartOnUpdate = restarts;
        StartSession(options);
        const auto now = Clock::now();
        const auto store = [&](const std::string& name, const std::string& bytes) {
            const uint8_t handle =
                Ask(lumolink::LUMI_FCREATE, 0, CreateData(name, uint32_t(bytes.size())), now)
                    .parameter;
            Ask(lumolink::LUMI_FWRITE, handle, Bytes(bytes), now);
            return Ask(lumolink::LUMI_FCLOSE, handle, {}, now).code;
        };
        EXPECT_EQ(store("emma.lx", "an edition"), lumolink::LUMI_FCLOSE_ACK);
        EXPECT_TRUE(session_->Listening(now + 500ms));
        EXPECT_EQ(store(lumowriter::kVersionPartName, lumowriter::VersionImage("001.031-RM-031-R")),
                  lumolink::LUMI_FCLOSE_ACK);
        EXPECT_EQ(settings_.firmware, "001.031-RM-031-R");
        EXPECT_EQ(session_->Listening(now + 500ms), !restarts) << restarts;
        EXPECT_TRUE(session_->Listening(now + 1100ms));
    }
}

TEST_F(ReaderSessionTest, NegativeAcknowledgementsByMode) {
    SessionOptions options;
    StartSession(options);
    // In the default mode a bad frame gets no reply at all.
    session_->OnBadFrame(Clock::now());
    EXPECT_EQ(session_->Stats().nacks, 0u);

    options.nack = NackMode::BadFrames;
    StartSession(options);
    answers_.clear();
    session_->OnBadFrame(Clock::now());
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0].code, lumolink::LUMI_NACK);
    EXPECT_EQ(Ask(lumolink::LUMI_CHECK).code, lumolink::LUMI_CHECK_DATA);
    // A chunk whose acknowledgement was lost comes again after a damaged copy was refused: the
    // repeat gets the acknowledgement, not the refusal.
    const uint8_t handle = Ask(lumolink::LUMI_FCREATE, 0, CreateData("a", 3)).parameter;
    Ask(lumolink::LUMI_FWRITE, handle, {1, 2, 3});
    session_->OnBadFrame(Clock::now());
    EXPECT_EQ(Repeat().code, lumolink::LUMI_FWRITE_ACK);

    options.nack = NackMode::Always;
    StartSession(options);
    // In Always mode every packet is refused, a create included.
    EXPECT_EQ(Ask(lumolink::LUMI_CHECK).code, lumolink::LUMI_NACK);
    EXPECT_EQ(Ask(lumolink::LUMI_FCREATE, 0, CreateData("a", 1)).code, lumolink::LUMI_NACK);
}

TEST_F(ReaderSessionTest, InjectedLengthFaultsKeepAValidCheckSequence) {
    SessionOptions options;
    // With probability 1.0 every reply frame gets a wrong length.
    options.badLengthProbability = 1.0;
    StartSession(options);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Ask(lumolink::LUMI_CHECK).event, lumolink::FrameEvent::BadLength);
    }
    ASSERT_TRUE(flash_.Write("a.bin", std::vector<uint8_t>(10)));
    Ask(lumolink::LUMI_FOPEN, 0, NameData("a.bin"));
    // The open's reply was damaged too, yet handle 1 is open on the reader.
    ASSERT_TRUE(files_.IsOpen(1));
    // File data also comes with a length of 5, which frames well but is too short to carry
    // the acknowledged sequence number.
    std::vector<uint16_t> framedLengths;
    for (int i = 0; i < 3; ++i) {
        const Answer answer = Ask(lumolink::LUMI_FREAD, 1);
        if (answer.event == lumolink::FrameEvent::Packet)
            framedLengths.push_back(answer.length);
        else
            EXPECT_EQ(answer.event, lumolink::FrameEvent::BadLength);
    }
    // Of the three reads, exactly one frames well, with length 5. That is the bare header, which
    // leaves no room for the sequence byte.
    EXPECT_EQ(framedLengths, std::vector<uint16_t>{5});
    // 3 checks, 1 open and 3 reads give 7 damaged frames, the one framed read included.
    EXPECT_EQ(session_->Stats().badLengthFrames, 7u);
}

}  // namespace
}  // namespace lumosim
