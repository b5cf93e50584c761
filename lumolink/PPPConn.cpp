/*
 * Runs the serial link to the reader on one thread of its own and hands caller commands to it
 * through a single-slot command block. A caller's IssueCommand stores the command under
 * m_blockMutex, signals m_commandEvent and waits on m_done until the thread's ReleaseCaller copies
 * m_result out; m_cmdMutex keeps callers to one at a time. The thread polls the cancel event, the
 * command event and the port, drives the LUMS_ state machine in HandleLumoProtocol, and reports
 * state changes through the registered connection callback. Each frame sent arms a deadline whose
 * expiry resends (LUMI_TOP) until the retries run out, then drops the reader (LUMI_TOM).
 */
#include "lumolink/PPPConn.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace lumolink;

namespace {

// The answer wait while probing at kProbeSpeed; kOpenTimeoutMs replaces it once the link is open
// or busy.
constexpr int kOpeningTimeoutMs = 300;
constexpr int kOpenTimeoutMs = 2000;
constexpr int kProbeSpeed = 57600;
// How long WriteAll may wait for the port to take a frame; the exit event cuts it short.
constexpr int kWriteWaitMs = 2000;
constexpr int kDisconnectPauseMs = 666;
// The pause after the reader acknowledges closing a sent file, before the link goes to LUMS_BUSY.
constexpr int kAfterSendPauseMs = 1000;
// The speed mask offered in the frame a disconnect sends before closing the port.
constexpr BAUD_BITS_MASK kDisconnectMask = BAUD_BITS_57600;
// Port names and log paths of this many characters or more are refused, so at most 199 characters
// pass.
constexpr size_t kArgumentSize = 200;
// WireTime counts ten bits per byte: a 100-byte frame at 9600 bit/s is 1000 bits, or 104166
// microseconds.
constexpr int64_t kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
// The longest frame the receiver takes, every byte of it escaped, with its two flags.
constexpr size_t kLongestFrameOnWire = 2 * kLinkBufferSize + 2;

long MillisecondsSince(const std::optional<LinkClock::time_point>& then) {
    // With no frame logged yet, the time reads as 0 ms.
    if (!then) return 0;
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(LinkClock::now() - *then).count());
}

}  // namespace

// Starting from the process-wide total makes the first RX log report only the bytes tossed since
// this engine was made. The thread starts last, when every member is already built.
CPPPConn::CPPPConn() : m_tossedAtLastLog(FrameReceiver::TossedTotal()) {
    m_log.Printf("CPPPConn::constructor()\n");
    m_thread = std::thread(&CPPPConn::CommThreadLoop, this);
}

CPPPConn::~CPPPConn() {
    m_log.Printf("CPPPConn::destructor()\n");
    Shutdown();
    // A caller released at exit may still be on its way out of the command block.
    std::lock_guard callers(m_cmdMutex);
    // With the thread joined and the command lock held, no other code uses the log or the port
    // while they close.
    m_log.CloseFile();
    m_port.Close();
}

void CPPPConn::Shutdown() {
    // The lock makes concurrent stops join only once; a later call finds the thread not joinable
    // and returns. m_exit is set before the signals so that the woken thread sees it. The command
    // event wakes the main poll, and the exit event ends pauses and writes.
    std::lock_guard stopping(m_shutdownMutex);
    if (!m_thread.joinable()) return;
    m_exit.store(true);
    m_exitEvent.Signal();
    m_commandEvent.Signal();
    // Every wait and pause of the thread ends on the exit event, so it is always joined.
    m_thread.join();
}

// ---- Callers' side -------------------------------------------------------------------------

PPP_CONN_ERR CPPPConn::IssueCommand(PPP_CONN_CMD code, CommandArgument argument,
                                    const char* doneName) {
    // Held through the whole wait, so callers run one command at a time and the single-slot block
    // is never overwritten while a command is pending.
    std::lock_guard callers(m_cmdMutex);
    {
        std::lock_guard block(m_blockMutex);
        // The thread has stopped, or stops now and will release nobody who comes later.
        if (m_exit.load()) return PPP_CONN_ERR_UNKNOWN;
        m_command = code;
        m_argument = std::move(argument);
        m_pending = true;
    }
    // Signalled after the lock is dropped, so the woken thread can take the block at once.
    m_commandEvent.Signal();
    PPP_CONN_ERR result;
    {
        std::unique_lock block(m_blockMutex);
        // The predicate guards against spurious wake-ups. m_releasedResult is a copy taken at
        // release, since the thread goes on writing m_result.
        m_done.wait(block, [this] { return !m_pending; });
        result = m_releasedResult;
    }
    m_log.Printf("%s retcode = %d\n", doneName, result);
    return result;
}

PPP_CONN_ERR CPPPConn::Connect(const char* port, BAUD_BITS_MASK mask) {
    m_log.Printf("CPPPConn::Connect\n");
    CommandArgument argument;
    argument.text = port ? port : "";
    // Refused on the caller's side, before the stored speed mask changes or the thread is
    // involved.
    if (argument.text.size() >= kArgumentSize) return PPP_CONN_ERR_CANT_ACCESS_PORT;
    // Stored before the command, because HandleCheckData offers this mask when the reader first
    // answers.
    m_speedMask.store(mask);
    return IssueCommand(PPP_CONN_CMD_CONNECT, std::move(argument), "Connect");
}

PPP_CONN_ERR CPPPConn::Disconnect() {
    m_log.Printf("CPPPConn::Disconnect\n");
    return IssueCommand(PPP_CONN_CMD_DISCONNECT, {}, "Disconnect");
}

PPP_CONN_ERR CPPPConn::EnableLogging(const char* path) {
    m_log.Printf("CPPPConn::EnableLogging()\n");
    CommandArgument argument;
    argument.text = path ? path : "";
    return IssueCommand(PPP_CONN_CMD_ENABLE_LOGGING, std::move(argument), "enable logging");
}

PPP_CONN_ERR CPPPConn::DisableLogging() {
    m_log.Printf("CPPPConn::DisableLogging()\n");
    return IssueCommand(PPP_CONN_CMD_DISABLE_LOGGING, {}, "disable logging");
}

PPP_CONN_ERR CPPPConn::RegisterConnectionCallback(PPP_CONN_CALLBACK function, void* context,
                                                  PPP_CONN_CALLBACK* previousFunction,
                                                  void** previousContext) {
    m_log.Printf("CPPPConn::RegisterConnectionCallback()\n");
    CommandArgument argument;
    // Function pointers travel as void*. The previous handler is written back only when both
    // out-pointers are non-null.
    argument.function = reinterpret_cast<void*>(function);
    argument.context = context;
    argument.previousFunction = reinterpret_cast<void**>(previousFunction);
    argument.previousContext = previousContext;
    return IssueCommand(PPP_CONN_CMD_REGISTER_CONN_CALLBACK, std::move(argument),
                        "Register Conn Callback");
}

PPP_CONN_ERR CPPPConn::RegisterProgressCallback(PPP_PROG_CALLBACK function, void* context,
                                                PPP_PROG_CALLBACK* previousFunction,
                                                void** previousContext) {
    m_log.Printf("CPPPConn::RegisterProgressCallback()\n");
    CommandArgument argument;
    argument.function = reinterpret_cast<void*>(function);
    argument.context = context;
    argument.previousFunction = reinterpret_cast<void**>(previousFunction);
    argument.previousContext = previousContext;
    return IssueCommand(PPP_CONN_CMD_REGISTER_PROG_CALLBACK, std::move(argument),
                        "Register Prog Callback");
}

PPP_CONN_ERR CPPPConn::TransferFile(CPPPTransfer* transfer) {
    const bool send = transfer->direction == PPP_CONN_XFER_DIR_SEND;
    m_log.Printf("CPPPConn::TransferFile(%.200s %s %.200s)\n", transfer->localName,
                 send ? "-->" : "<--", transfer->remoteName);
    // Refused before queueing when IsConnectedCode rejects the state; the caller gets the state
    // code itself, such as PPP_CONN_ERR_NOT_CONNECTED.
    const PPP_CONN_ERR state = GetConnState();
    if (!IsConnectedCode(state)) return state;
    // A name cut to its field would open some other file.
    if (!transfer->LocalNameFits()) return PPP_CONN_ERR_LOCAL_FILE_OPEN;
    if (!transfer->RemoteNameFits()) return PPP_CONN_ERR_REMOTE_FILE_OPEN;
    CommandArgument argument;
    argument.transfer = transfer;
    return IssueCommand(send ? PPP_CONN_CMD_SEND_FILE : PPP_CONN_CMD_RECEIVE_FILE,
                        std::move(argument), "send file");
}

PPP_CONN_ERR CPPPConn::GetRemoteId(char* buffer, int length) {
    m_log.Printf("CPPPConn::GetRemoteId()\n");
    const PPP_CONN_ERR state = GetConnState();
    if (!IsConnectedCode(state)) return state;
    // The thread writes m_remoteId under the same mutex in HandleCheckData and ChangeState; at
    // most length bytes are copied.
    std::lock_guard lock(m_identityMutex);
    if (length > 0) std::strncpy(buffer, m_remoteId.data(), static_cast<size_t>(length));
    return PPP_CONN_ERR_SUCCESS;
}

PPP_CONN_ERR CPPPConn::CancelFileTransfer() {
    m_log.Printf("CPPPConn::CancelFileTransfer()\n");
    const PPP_CONN_ERR state = GetConnState();
    if (!IsConnectedCode(state)) return state;
    m_log.Printf("CPPPConn::CancelFileTransfer: set cancel event\n");
    // Only signals. The thread handles the cancel in ProcessCancelEvent, and it polls the cancel
    // event ahead of commands and port data.
    m_cancelEvent.Signal();
    return PPP_CONN_ERR_SUCCESS;
}

PPP_CONN_ERR CPPPConn::GetConnState() const {
    // Any other state, such as busy and the file-transfer states, reads as CONNECTED_BUSY.
    switch (m_state.load()) {
        case LUMS_INIT:
        case LUMS_OPENING:
            return PPP_CONN_ERR_CANT_ACCESS_PORT;
        case LUMS_BAUD:
        case LUMS_CLOSED:
            return PPP_CONN_ERR_NOT_CONNECTED;
        case LUMS_OPEN:
            return PPP_CONN_ERR_CONNECTED;
        default:
            return PPP_CONN_ERR_CONNECTED_BUSY;
    }
}

// ---- Command block, thread side --------------------------------------------------------------

bool CPPPConn::CommandPending() {
    std::lock_guard block(m_blockMutex);
    return m_pending;
}

void CPPPConn::ReleaseCaller() {
    std::lock_guard block(m_blockMutex);
    // Does nothing when no command is pending, so paths that reach it twice for one command
    // release the caller only once. The result is copied under the lock that the caller reads it
    // under.
    if (!m_pending) return;
    m_pending = false;
    m_releasedResult = m_result;
    m_done.notify_all();
}

// ---- Communication thread ---------------------------------------------------------------------

int CPPPConn::WaitTimeoutMs() const {
    // With no deadline, poll waits the full time-out; otherwise it waits what remains, rounded up
    // and clamped. With m_timeoutMs 2000 and 350.2 ms left, poll waits 351, and an expired
    // deadline gives 0, so CheckDeadline runs at once.
    if (!m_deadline) return m_timeoutMs;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_deadline - LinkClock::now());
    return static_cast<int>(std::clamp<long>(left.count(), 0, m_timeoutMs));
}

void CPPPConn::CommThreadLoop() {
    for (;;) {
        std::this_thread::yield();
        pollfd fds[3] = {{m_cancelEvent.Fd(), POLLIN, 0},
                         {m_commandEvent.Fd(), POLLIN, 0},
                         {m_port.Fd(), POLLIN, 0}};
        const int ready = poll(fds, 3, WaitTimeoutMs());
        // errno is taken right after poll, before anything else can change it.
        const int waitError = ready < 0 ? errno : 0;
        // Cleared on every pass, so ReopenPortOnce can try only one open per wake-up.
        m_reopenTried = false;
        // Checked before any event is handled, so nothing new starts once Shutdown has run.
        if (m_exit.load()) {
            // Neither a running transfer nor a command still waiting outlives the engine.
            m_result = PPP_CONN_ERR_UNKNOWN;
            CompleteCommandInProgress();
            ReleaseCaller();
            return;
        }
        try {
            // Kept from before this pass's handling: if CheckDeadline or a command closed or
            // reopened the port, the polled port events belong to the old descriptor and are
            // dropped.
            const int portBefore = m_port.Fd();
            // Runs first, so an expired deadline resends even when some other event woke the poll.
            CheckDeadline();
            if (ready < 0) {
                if (waitError != EINTR) {
                    m_log.Printf(
                        "Communication Thread: bad return val from WaitForMultipleObjects()\n");
                }
                continue;
            }
            // One source per pass, in the order cancel, command, port. poll is level-triggered, so
            // sources not taken stay ready and come back on the next pass.
            if (fds[0].revents & POLLIN) {
                ProcessCancelEvent();
            } else if (fds[1].revents & POLLIN) {
                ProcessCmdEvent();
            } else if (fds[2].revents != 0 && m_port.Fd() == portBefore) {
                ProcessRxEvent(fds[2].revents);
            }
            // A port closed during this pass is dealt with here, after the handling that found the
            // loss, rather than inside the protocol code.
            if (m_portLost) HandlePortLost();
        } catch (...) {
            // Nothing leaves the link's thread: what was running ends as failed, and the link
            // goes on.
            m_log.Printf("Communication Thread: unexpected failure\n");
            m_result = PPP_CONN_ERR_UNKNOWN;
            CompleteCommandInProgress();
            ReleaseCaller();
        }
    }
}

void CPPPConn::CheckDeadline() {
    // The deadline is not cleared here; the resend arms a new one. With retries left, the last
    // frame goes out again (LUMI_TOP); otherwise the reader counts as lost (LUMI_TOM).
    if (!m_deadline || LinkClock::now() < *m_deadline) return;
    HandleLumoProtocol(m_retriesLeft > 0 ? LUMI_TOP : LUMI_TOM);
}

void CPPPConn::SleepInterruptible(int ms) {
    // Waits only on the exit event, so Shutdown ends the pause, while commands, cancels and port
    // data wait until it is over.
    pollfd exitFd{m_exitEvent.Fd(), POLLIN, 0};
    poll(&exitFd, 1, ms);
}

void CPPPConn::ProcessCmdEvent() {
    // Consumed first, so a command left pending below is taken up again only when something
    // signals the event anew. ChangeState does that on a state change while a command is pending.
    m_commandEvent.Consume();
    PPP_CONN_CMD command;
    CommandArgument argument;
    {
        std::lock_guard block(m_blockMutex);
        // A running transfer or a busy reader leaves the command pending and its caller blocked;
        // the argument is copied under the lock.
        if (!m_pending || m_transferInProgress || m_state.load() == LUMS_BUSY) return;
        command = m_command;
        argument = m_argument;
    }
    const bool transfer = command == PPP_CONN_CMD_SEND_FILE || command == PPP_CONN_CMD_RECEIVE_FILE;
    // A transfer left waiting while the reader went away gets the answer TransferFile would
    // have given in this state, instead of waiting for a reader that may never come back.
    if (transfer && !IsConnectedCode(GetConnState())) {
        m_result = GetConnState();
        ReleaseCaller();
        return;
    }

    m_log.Printf("CPPPConn::ProcessCmdEvent(%d)\n", command);
    m_result = PPP_CONN_ERR_UNKNOWN;
    // HandleCloseAdmin reads this so that it acts only for a Disconnect.
    m_currentCommand = command;
    switch (command) {
        case PPP_CONN_CMD_REGISTER_CONN_CALLBACK:
        case PPP_CONN_CMD_REGISTER_PROG_CALLBACK: {
            const bool conn = command == PPP_CONN_CMD_REGISTER_CONN_CALLBACK;
            m_log.Printf(conn ? "\tPPP_CONN_CMD_REGISTER_CONN_CALLBACK:\n"
                              : "\tPPP_CONN_CMD_REGISTER_PROG_CALLBACK:\n");
            void* oldFunction = conn ? reinterpret_cast<void*>(m_connCallback)
                                     : reinterpret_cast<void*>(m_progCallback);
            void* oldContext = conn ? m_connContext : m_progContext;
            if (conn) {
                m_connCallback = reinterpret_cast<PPP_CONN_CALLBACK>(argument.function);
                m_connContext = argument.context;
            } else {
                m_progCallback = reinterpret_cast<PPP_PROG_CALLBACK>(argument.function);
                m_progContext = argument.context;
            }
            m_result = PPP_CONN_ERR_SUCCESS;
            if (argument.previousFunction && argument.previousContext) {
                *argument.previousFunction = oldFunction;
                *argument.previousContext = oldContext;
            }
            ReleaseCaller();
            break;
        }
        case PPP_CONN_CMD_CONNECT:
            m_log.Printf("\tPPP_CONN_CMD_CONNECT: %s\n", argument.text.c_str());
            m_portName = argument.text;
            // Success here means the port opened at the probe speed and LUMI_CHECK went out; the
            // link is up only when the connection callback later reports connected. Connect on a
            // link not in LUMS_INIT succeeds with nothing done.
            m_result = HandleLumoProtocol(LUMI_OPEN_ADMIN);
            ReleaseCaller();
            break;
        case PPP_CONN_CMD_ENABLE_LOGGING:
            m_log.Printf("processing enable logging command\n");
            // The old file is closed first, so a failed open leaves logging off. A path of 200
            // characters or more is refused, and ENAMETOOLONG is recorded for it.
            m_log.CloseFile();
            if (argument.text.size() < kArgumentSize && m_log.OpenFile(argument.text)) {
                m_result = PPP_CONN_ERR_SUCCESS;
                m_log.Printf("Log File Opened At Tick Count:%d\n", static_cast<int>(TickCountMs()));
            } else {
                m_logOpenError.store(argument.text.size() < kArgumentSize ? m_log.OpenError()
                                                                          : ENAMETOOLONG);
                m_result = PPP_CONN_ERR_UNKNOWN;
            }
            ReleaseCaller();
            break;
        case PPP_CONN_CMD_DISABLE_LOGGING:
            m_log.Printf("processing disable logging command\n");
            m_log.CloseFile();
            m_result = PPP_CONN_ERR_SUCCESS;
            ReleaseCaller();
            break;
        case PPP_CONN_CMD_RECEIVE_FILE:
        case PPP_CONN_CMD_SEND_FILE: {
            const bool send = command == PPP_CONN_CMD_SEND_FILE;
            m_log.Printf(send ? "processing send file command\n"
                              : "processing receive file command\n");
            // The result carries the outcome so far, so progress reports show success until
            // something fails.
            m_result =
                send ? InitiateSendFile(argument.transfer) : InitiateReceiveFile(argument.transfer);
            // On success the caller stays blocked while the transfer runs; only a failed start
            // releases it here.
            if (m_result == PPP_CONN_ERR_SUCCESS) {
                m_transferInProgress = true;
            } else {
                ReleaseCaller();
            }
            break;
        }
        case PPP_CONN_CMD_DISCONNECT:
            m_log.Printf("\tPPP_CONN_CMD_DISCONNECT\n");
            // The state change this causes is reported through the connection callback before the
            // caller is released.
            m_result = HandleLumoProtocol(LUMI_CLOSE_ADMIN);
            ReleaseCaller();
            break;
        default:
            m_log.Printf("processing unknown cmd\n");
            break;
    }
    m_log.Printf("processing command done\n");
}

void CPPPConn::ProcessCancelEvent() {
    m_cancelEvent.Consume();
    m_log.Printf("CPPPConn::ProcessCancelEvent\n");
    m_log.Printf("ProcessCancelEvent\n");
    // The reader is told to cancel the open file by the low byte of its handle. The exchange
    // continues in LUMS_FCANCEL until LUMI_FCANCEL_ACK arrives.
    if (m_transferInProgress) {
        SendPacket(LUMI_FCANCEL, static_cast<uint8_t>(m_fileHandle));
        ChangeState(LUMS_FCANCEL);
    }
    // A command still pending is given PPP_CONN_ERR_CANCELLED as its result.
    if (CommandPending()) {
        m_result = PPP_CONN_ERR_CANCELLED;
        // A command still waiting to be taken up is answered now and never runs.
        if (!m_transferInProgress) ReleaseCaller();
    }
    CompleteCommandInProgress();
}

void CPPPConn::ProcessRxEvent(short events) {
    if (!m_port.IsOpen()) return;
    // Bytes are fed only while the descriptor stays the same: a byte whose handling closes or
    // reopens the port drops the rest of the old port's bytes.
    const int port = m_port.Fd();
    int error = 0;
    if (events & POLLIN) {
        const long count = m_port.ReadAvailable(m_readBuffer);
        if (count > 0) HoldDeadlineWhileAnswerArrives();
        for (long i = 0; i < count && m_port.Fd() == port; ++i) {
            PutReceivedByte(m_readBuffer[static_cast<size_t>(i)]);
        }
        // Any data read ends the call, so a hang-up reported along with the last bytes is handled
        // on a later pass, when nothing is left to read.
        if (count > 0) return;
        if (count < 0) error = m_port.LastOsError();
    }
    // A hang-up, error or invalid descriptor with no read error to report is recorded as EIO.
    if (error == 0 && (events & (POLLHUP | POLLERR | POLLNVAL))) error = EIO;
    if (error == 0) return;
    // An unplugged adapter or a closed pseudo-terminal: the port is closed and reopened by name
    // on the next probe, rather than spun on here.
    m_log.Printf("IssueOverlappedRead: ReadFile: unexpected error %d reading com port\n", error);
    ClosePortAfterError(error);
}

void CPPPConn::PutReceivedByte(uint8_t byte) {
    const FrameEvent event = m_receiver.PutByte(byte);
    // These two events are neither logged nor passed to the protocol.
    if (event == FrameEvent::None || event == FrameEvent::Empty) return;
    const bool logging = m_log.FileOpen();
    // The frame is logged before its event is handled, so the log shows it ahead of whatever it
    // triggers.
    if (logging) LogReceivedFrame();
    switch (event) {
        case FrameEvent::TooShort:
            if (logging) {
                m_log.Printf("RX - header length too short 0x%x, should be atleast 0x%x\n",
                             static_cast<unsigned>(m_receiver.Stored().size()), 3u);
            }
            break;
        case FrameEvent::BadFcs:
            if (logging) {
                m_log.Printf("RX - invalid FCS 0x%x, should be 0x%x\n", m_receiver.StoredFcs(),
                             kFcsGood);
            }
            break;
        case FrameEvent::BadProtocol:
            // Unlike the other faults, this one is written even with no log file open, and so
            // still reaches the debug sink.
            m_log.Printf("RX - invalid protocol 0x%x\n", m_receiver.Protocol());
            break;
        case FrameEvent::BadLength:
            if (logging) {
                m_log.Printf("RX - packet length 0x%x does not fit the 0x%x bytes received\n",
                             m_receiver.Packet().Length(),
                             static_cast<unsigned>(m_receiver.PacketBytes()));
            }
            break;
        case FrameEvent::Packet:
            // Only a whole, checked frame reaches the protocol; each fault above just drops the
            // frame.
            HandleLumoProtocol(m_receiver.Packet().Code());
            break;
        default:
            break;
    }
}

void CPPPConn::LogReceivedFrame() {
    // The tossed count is process-wide. Unsigned subtraction gives the increase since the last RX
    // log, even across a wrap.
    const uint32_t tossed = FrameReceiver::TossedTotal();
    if (tossed != m_tossedAtLastLog) {
        m_log.Printf("RX CHARS TOSSED: %i\n", static_cast<int>(tossed - m_tossedAtLastLog));
        m_tossedAtLastLog = tossed;
    }
    m_log.Printf("RX [%d](%i):", static_cast<int>(m_receiver.Stored().size()),
                 static_cast<int>(MillisecondsSince(m_lastLoggedFrame)));
    m_log.HexDump(m_receiver.Stored());
    m_lastLoggedFrame = LinkClock::now();
}

// ---- Protocol handler -------------------------------------------------------------------------

void CPPPConn::LogPacketName(const char* prefix, unsigned code) {
    // Codes past the name table are logged in hex as BOGUS instead of being looked up.
    if (code < kLumiCodeCount) {
        m_log.Printf("%s%s\n", prefix, LumiName(code));
    } else {
        m_log.Printf("BOGUS %s%x\n", prefix, code);
    }
}

void CPPPConn::LogState() {
    const int state = m_state.load();
    if (state < kLumsStateCount) {
        m_log.Printf("State = %s\n", LumsName(state));
    } else {
        m_log.Printf("BOGUS State = %d\n", state);
    }
}

// Received packet codes and the engine's own events (open, close, time-out) share this switch;
// only LUMI_OPEN_ADMIN can return a failure.
PPP_CONN_ERR CPPPConn::HandleLumoProtocol(unsigned code) {
    if (m_log.FileOpen()) {
        LogPacketName("<=====RECV:", code);
        LogState();
    }
    const LUMS_STATE state = m_state.load();
    switch (code) {
        case LUMI_NACK:
            // A NACK costs a retry like a time-out, so a reader that keeps refusing a frame
            // ends in LUMI_TOM instead of an endless exchange.
            if (state == LUMS_INIT) break;
            // With m_retryReset at 2, two NACKs each resend the frame, and a third, arriving with
            // no retries left, loses the reader.
            if (m_retriesLeft > 0) {
                --m_retriesLeft;
                SendToRemote();
            } else {
                HandleLumoProtocol(LUMI_TOM);
            }
            break;
        case LUMI_CHECK_DATA:
            HandleCheckData();
            break;
        case LUMI_TOP:
            // The same built frame goes out again through SendToRemote rather than SendPacket, so
            // the retry count keeps falling instead of being refilled.
            if (state == LUMS_INIT) break;
            --m_retriesLeft;
            SendToRemote();
            break;
        case LUMI_TOM:
            // In LUMS_INIT there is no link to lose.
            if (state != LUMS_INIT) LoseReader(PPP_CONN_ERR_TIMEOUT);
            break;
        case LUMI_OPEN_ADMIN: {
            if (state != LUMS_INIT) return PPP_CONN_ERR_SUCCESS;
            // Each frame sent refills m_retriesLeft from this value.
            m_retryReset = 2;
            m_speed.store(kProbeSpeed);
            m_timeoutMs = kOpeningTimeoutMs;
            const PPP_CONN_ERR opened = OpenPort(m_portName, kProbeSpeed, kOpeningTimeoutMs);
            if (opened != PPP_CONN_ERR_SUCCESS) return opened;
            ChangeState(LUMS_OPENING);
            SendPacket(LUMI_CHECK, 0);
            return PPP_CONN_ERR_SUCCESS;
        }
        case LUMI_CLOSE_ADMIN:
            return HandleCloseAdmin();
        case LUMI_FHANDLE: {
            // A handle outside LUMS_FOPEN, or with no transfer running, is ignored.
            if (state != LUMS_FOPEN || !m_transferInProgress) break;
            const bool send = m_transfer->direction == PPP_CONN_XFER_DIR_SEND;
            const PPP_CONN_ERR result = send ? ContinueSendFile() : ContinueReceiveFile();
            if (result == PPP_CONN_ERR_SUCCESS) {
                ChangeState(send ? LUMS_WRITING : LUMS_READING);
            } else {
                // A failed continuation ends the transfer with its error and returns to LUMS_OPEN,
                // which sends LUMI_CHECK.
                m_result = result;
                CompleteCommandInProgress();
                ChangeState(LUMS_OPEN);
            }
            break;
        }
        case LUMI_FWRITE_ACK:
            if (state == LUMS_WRITING && m_transferInProgress) HandleWriteAck();
            break;
        case LUMI_FCLOSE_ACK: {
            if (state != LUMS_FCLOSE) break;
            const bool afterSend =
                m_transferInProgress && m_transfer->direction == PPP_CONN_XFER_DIR_SEND;
            m_result = PPP_CONN_ERR_SUCCESS;
            CompleteCommandInProgress();
            // The pause ends early when Shutdown signals the exit event; LUMS_BUSY then sends
            // LUMI_CHECK.
            if (afterSend) SleepInterruptible(kAfterSendPauseMs);
            ChangeState(LUMS_BUSY);
            break;
        }
        case LUMI_REMOTE_ABORT:
            // During speed agreement, the link opens at the speed it already has.
            if (state == LUMS_BAUD) {
                ChangeState(LUMS_OPEN);
                break;
            }
            // In any other state, a running transfer ends with PPP_CONN_ERR_REMOTE_ABORT and the
            // link goes to LUMS_BUSY.
            if (m_transferInProgress) {
                m_result = PPP_CONN_ERR_REMOTE_ABORT;
                CompleteCommandInProgress();
            }
            ChangeState(LUMS_BUSY);
            break;
        case LUMI_READ_DATA:
            if (state == LUMS_READING && m_transferInProgress) HandleReadData();
            break;
        case LUMI_BAUD_ACK:
            if (state == LUMS_BAUD) HandleBaudAck();
            break;
        case LUMI_FCANCEL_ACK:
            // An acknowledgement arriving outside LUMS_FCANCEL is ignored.
            if (state != LUMS_FCANCEL) break;
            m_result = PPP_CONN_ERR_CANCELLED;
            CompleteCommandInProgress();
            ChangeState(LUMS_OPEN);
            break;
        case LUMI_STATUS_RESP:
            HandleStatusResp();
            break;
        default:
            break;
    }
    return PPP_CONN_ERR_SUCCESS;
}

void CPPPConn::HandleCheckData() {
    // Only the identity bytes that arrived are taken; a short packet leaves zeros, not the
    // remains of earlier frames.
    const auto data = m_receiver.Packet().data();
    // One byte longer than the identity, so the copy always ends in a zero terminator.
    std::array<char, kRemoteIdSize + 1> identity{};
    std::copy_n(data.begin(), std::min<size_t>(data.size(), kRemoteIdSize), identity.begin());
    const LUMS_STATE state = m_state.load();
    bool otherReader = false;
    {
        std::lock_guard lock(m_identityMutex);
        // An answer after LUMS_CLOSED has zeroed m_remoteId is never taken for another reader; the
        // new identity is stored in every case.
        otherReader =
            IsConnectedCode(GetConnState()) && m_remoteId[0] != 0 && identity != m_remoteId;
        m_remoteId = identity;
    }
    // Another reader, or the same one started anew, answers on a link that is up: what the link
    // knew of the reader no longer holds, so it is called and its speed agreed anew, which makes
    // a new connection.
    if (otherReader) {
        m_log.Printf(
            "CPPPConn::HandleCheckData: another identity answers: calling the reader anew\n");
        LoseReader(PPP_CONN_ERR_NOT_CONNECTED);
        return;
    }
    // From LUMS_OPENING or LUMS_CLOSED, speed agreement starts with the caller's mask. In
    // LUMS_OPEN or LUMS_BUSY, the answer refills the retries and returns a busy link to LUMS_OPEN.
    if (state == LUMS_OPENING || state == LUMS_CLOSED) {
        SendPacket(LUMI_NEGOTIATE_BAUD, m_speedMask.load());
        ChangeState(LUMS_BAUD);
    } else if (state == LUMS_OPEN || state == LUMS_BUSY) {
        m_retriesLeft = 2;
        if (state != LUMS_OPEN) ChangeState(LUMS_OPEN);
    }
}

void CPPPConn::HandleBaudAck() {
    // The highest bit set in the acknowledged mask picks the speed, and a 0 result keeps the
    // current speed. Either way the link opens.
    const int speed = SpeedOfHighestBit(m_receiver.Packet().Parameter());
    if (speed != 0) {
        m_speed.store(speed);
        SetPortSpeed(speed);
    }
    ChangeState(LUMS_OPEN);
}

void CPPPConn::HandleStatusResp() {
    m_retriesLeft = m_retryReset = 2;
    const auto data = m_receiver.Packet().data();
    const LUMS_STATE state = m_state.load();
    // Bit 0 of the fifth data byte moves an open or closed link to LUMS_BUSY; shorter packets
    // change nothing but the retry counts.
    if (data.size() > 4 && (data[4] & 1) && (state == LUMS_OPEN || state == LUMS_CLOSED)) {
        ChangeState(LUMS_BUSY);
    }
}

PPP_CONN_ERR CPPPConn::HandleCloseAdmin() {
    m_log.Printf("CPPPConn::HandleLumoProtocol: LUMI_CLOSE_ADMIN\n");
    // Acts only while the last command taken was a Disconnect; otherwise the code is ignored.
    if (m_currentCommand != PPP_CONN_CMD_DISCONNECT) return PPP_CONN_ERR_SUCCESS;
    // A link that is down already has no reader to tell, and no port to tell it on.
    if (m_state.load() == LUMS_INIT && !m_port.IsOpen()) {
        // Clearing the deadline stops any resend on a link that is already down.
        m_deadline.reset();
        return PPP_CONN_ERR_SUCCESS;
    }
    m_log.Printf("Going to LUMS_INIT_STATE\n");
    // This last frame gets no retries, because the deadline is cleared right after it. The pause
    // lets it leave the line before the port closes, and Shutdown ends the pause early.
    SendPacket(LUMI_NEGOTIATE_BAUD, kDisconnectMask);
    m_deadline.reset();
    ChangeState(LUMS_INIT);
    SleepInterruptible(kDisconnectPauseMs);
    m_port.Close();
    return PPP_CONN_ERR_SUCCESS;
}

void CPPPConn::ChangeState(LUMS_STATE next) {
    if (m_log.FileOpen()) LogState();
    // The entry actions run even when next equals the current state, so asking for LUMS_OPEN again
    // still sends a LUMI_CHECK. Only a real change is stored, signalled and reported.
    switch (next) {
        case LUMS_OPEN:
            m_timeoutMs = kOpenTimeoutMs;
            SendPacket(LUMI_CHECK, 0);
            break;
        case LUMS_CLOSED: {
            std::lock_guard lock(m_identityMutex);
            // Forgetting the identity keeps the reader that answers after the new probe from
            // counting as another one.
            m_remoteId.fill(0);
        }
            m_speed.store(kProbeSpeed);
            m_timeoutMs = kOpeningTimeoutMs;
            // The port is reopened if it was closed and set back to the probe speed, and the
            // reader is called anew with LUMI_CHECK.
            OpenPort(m_portName, kProbeSpeed, kOpeningTimeoutMs);
            SendPacket(LUMI_CHECK, 0);
            break;
        case LUMS_BUSY:
            m_timeoutMs = kOpenTimeoutMs;
            SendPacket(LUMI_CHECK, 0);
            break;
        default:
            break;
    }
    if (next == m_state.load()) return;
    m_state.store(next);
    // Any change may let a waiting command run or end, not only the return to LUMS_OPEN.
    if (next == LUMS_OPEN || CommandPending()) m_commandEvent.Signal();
    // The callback runs on this thread with the new state's code. A command issued from it would
    // wait on this same thread.
    if (m_connCallback) m_connCallback(m_connContext, GetConnState());
}

void CPPPConn::SendPacket(uint8_t code, uint8_t parameter, std::span<const uint8_t> data) {
    // Each new frame refills the retry count; m_sequence advances for each frame built, not for
    // each resend.
    m_retriesLeft = m_retryReset;
    m_builder.Build(kDeviceProtocol, code, m_sequence, parameter, data);
    ++m_sequence;
    m_lastCodeSent = code;
    SendToRemote();
}

void CPPPConn::SendToRemote() {
    // The deadline is armed before the port check, so a frame that cannot be written still runs
    // into the resend and loss path.
    const auto frame = m_builder.Frame();
    // The time-out runs from when the frame has left the line, which the port's own buffer
    // hides: at 9600 bit/s and below a whole chunk takes longer on the wire than the time-out.
    m_lineFreeAt = std::max(m_lineFreeAt, LinkClock::now()) + WireTime(frame.size());
    // At 57600 bit/s a 20-byte frame takes 3472 microseconds, so with nothing queued and
    // kOpenTimeoutMs in force the deadline falls about 2003.5 ms from now. m_latestDeadline caps
    // how far HoldDeadlineWhileAnswerArrives may push it.
    m_deadline = m_lineFreeAt + std::chrono::milliseconds(m_timeoutMs);
    m_latestDeadline = *m_deadline + WireTime(kLongestFrameOnWire);
    // The log shows what reached the port, never a frame that had no port to go to.
    if (!m_port.IsOpen() && !ReopenPortOnce()) return;
    if (m_log.FileOpen()) {
        LogPacketName("====>SEND:", m_lastCodeSent);
        m_log.Printf("TX [%3d](%5i):", static_cast<int>(frame.size()),
                     static_cast<int>(MillisecondsSince(m_lastLoggedFrame)));
        m_log.HexDump(frame);
        m_lastLoggedFrame = LinkClock::now();
    }
    // Passing the exit event's descriptor lets Shutdown end a write that is waiting on a full
    // port.
    if (m_port.WriteAll(frame, kWriteWaitMs, m_exitEvent.Fd())) return;
    // A failed write is left to the time-out and retransmission.
    const int error = m_port.LastOsError();
    // With no OS error, the write timed out or was abandoned; the port stays open.
    if (error == 0) {
        m_log.Printf(
            "SendToRemote: GetOverlappedResult: wait abandoned or timed-out: "
            "wait_result: %d\n",
            0);
        return;
    }
    m_log.Printf("SendToRemote: WriteFile GetLastError is not io-pending (%d)\n", error);
    // Any other OS error closes the port and leaves HandlePortLost to act at the end of the loop
    // pass.
    ClosePortAfterError(error);
}

// An answer still arriving is not a lost one, however slow the line: the time-out counts from its
// latest byte, for no longer than the longest frame takes, so that noise cannot hold the link.
void CPPPConn::HoldDeadlineWhileAnswerArrives() {
    if (!m_deadline) return;
    // With m_timeoutMs 300 and the deadline 100 ms ahead, a byte arriving now moves it to 300 ms
    // ahead, unless m_latestDeadline is sooner. The max keeps it from ever moving earlier.
    const auto heard = LinkClock::now() + std::chrono::milliseconds(m_timeoutMs);
    m_deadline = std::max(*m_deadline, std::min(heard, m_latestDeadline));
}

LinkClock::duration CPPPConn::WireTime(size_t bytes) const {
    const int64_t bits = static_cast<int64_t>(bytes) * kBitsPerByte;
    // The max keeps a zero speed from dividing by zero.
    return std::chrono::microseconds(bits * 1'000'000 / std::max(1, m_speed.load()));
}

// ---- Port -------------------------------------------------------------------------------------

PPP_CONN_ERR CPPPConn::OpenPort(const std::string& name, int speed, int timeoutMs) {
    // An open port is kept and only its speed is set again. m_reopenTried records the attempt, so
    // ReopenPortOnce does not open again in the same pass.
    if (!m_port.IsOpen()) {
        m_reopenTried = true;
        if (m_port.Open(name) != PPP_CONN_ERR_SUCCESS) {
            m_lastOsError.store(static_cast<unsigned long>(m_port.LastOsError()));
            return PPP_CONN_ERR_CANT_ACCESS_PORT;
        }
        m_lineFreeAt = {};  // nothing of ours is on a line just opened
    }
    const PPP_CONN_ERR result = SetPortSpeed(speed);
    if (result != PPP_CONN_ERR_SUCCESS) {
        // A port whose speed cannot be set is closed, so the next open starts afresh.
        m_port.Close();
        return result;
    }
    m_timeoutMs = timeoutMs;
    return PPP_CONN_ERR_SUCCESS;
}

PPP_CONN_ERR CPPPConn::SetPortSpeed(int speed) {
    const PPP_CONN_ERR result = m_port.SetSpeed(speed);
    if (result != PPP_CONN_ERR_SUCCESS) {
        m_lastOsError.store(static_cast<unsigned long>(m_port.LastOsError()));
    }
    return result;
}

void CPPPConn::ClosePortAfterError(int error) {
    // Only flags the loss: the caller may be deep inside protocol handling, and HandlePortLost
    // runs once the loop pass is done.
    m_lastOsError.store(static_cast<unsigned long>(error));
    m_port.Close();
    m_portLost = true;
}

// The port went (an unplugged adapter, a pseudo-terminal closed by the reader's side): whatever
// answers when it is back may be another reader, so a link that was up or agreeing its speed
// calls the reader anew.
void CPPPConn::HandlePortLost() {
    m_portLost = false;
    const LUMS_STATE state = m_state.load();
    // In these states the link is down or already probing, so there is nothing to lose and the
    // flag is only cleared.
    if (state == LUMS_INIT || state == LUMS_OPENING || state == LUMS_CLOSED) return;
    m_log.Printf("CPPPConn::HandlePortLost: the port was lost: calling the reader anew\n");
    LoseReader(PPP_CONN_ERR_NOT_CONNECTED);
}

// The link is closed before a waiting transfer is released with transferResult, so that its
// caller finds the link as the loss left it.
void CPPPConn::LoseReader(PPP_CONN_ERR transferResult) {
    const bool transferEnds = m_transferInProgress;
    // LUMS_CLOSED also reopens the port and calls the reader again, so the link goes on probing
    // after the loss.
    ChangeState(LUMS_CLOSED);
    if (transferEnds) {
        m_result = transferResult;
        CompleteCommandInProgress();
    }
}

bool CPPPConn::ReopenPortOnce() {
    // Never tried in LUMS_INIT, where the link was taken down, nor without a port name. Since
    // m_reopenTried is cleared on each loop pass, this makes one open per pass at the current
    // speed and time-out.
    if (m_reopenTried || m_state.load() == LUMS_INIT || m_portName.empty()) return false;
    return OpenPort(m_portName, m_speed.load(), m_timeoutMs) == PPP_CONN_ERR_SUCCESS;
}
