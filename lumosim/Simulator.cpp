/*
 * Runs one simulated reader on a pseudo-terminal, in a thread of its own. Run's loop takes bytes
 * read from the terminal and, once their paced arrival time comes, feeds them to the frame
 * receiver and on to the session. The session's answers come back through Queue, get paced arrival
 * times, and are written to the terminal by WriteDue when due. The fault model may drop or change
 * bytes in both directions. The loop holds mutex_ while it touches this state, and the getters and
 * setters here, apart from CpuTime, take the same lock. Stop or the destructor ends the loop
 * through an eventfd.
 */
#include "lumosim/Simulator.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "lumosim/SeedTitles.h"

namespace lumosim {
namespace {

// How long the loop sleeps while the host is not taking bytes off a full terminal.
constexpr std::chrono::milliseconds kFullLineWait{50};

ReaderSettings InitialSettings(const SimulatorOptions& options) {
    ReaderSettings settings;
    settings.identifier = options.identifier;
    settings.firmware = options.firmware;
    return settings;
}

SessionOptions SessionOptionsOf(const SimulatorOptions& options) {
    SessionOptions session;
    session.speeds = static_cast<uint8_t>(options.speeds);
    session.busyAfterFile = std::chrono::milliseconds(options.busyAfterFileMs);
    session.restartTime = std::chrono::milliseconds(options.restartTimeMs);
    session.restartOnUpdate = options.restartOnUpdate;
    session.abortAfter = options.abortAfter;
    session.badLengthProbability = options.badLength;
    session.nack = options.nack;
    session.shortIdentity = options.shortIdentity;
    return session;
}

}  // namespace

// The session's frame sink and logger capture this, so its answers go into Queue and its log lines
// through Log.
Simulator::Simulator(const SimulatorOptions& options)
    : options_(options),
      flash_(options.flash, options.flashSize),
      settings_(InitialSettings(options)),
      files_(flash_, settings_),
      faults_(options.drop, options.corrupt, options.seed),
      inbound_(options.pace),
      outbound_(options.pace),
      session_(
          settings_, files_, SessionOptionsOf(options), faults_,
          [this](std::span<const uint8_t> frame) { Queue(frame); },
          [this](const std::string& line) { Log(line); }),
      silent_(options.silent) {
    files_.SetRefused(options.refuse);
    files_.SetFirstHandle(static_cast<uint8_t>(options.firstHandle));
    files_.ServeInstead(options.statusFile, options.titleList);
    // Seeding happens here, before Start, while no thread touches the flash.
    if (!options.seedTitles.empty()) SeedTitles(flash_, options.seedTitles);
    if (!options.link.empty()) pty_.LinkAs(options.link);
    stopEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopEvent_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

Simulator::~Simulator() {
    // The loop must be stopped and joined before the eventfd it polls is closed.
    Stop();
    if (thread_.joinable()) thread_.join();
    close(stopEvent_);
}

void Simulator::Start() {
    thread_ = std::thread([this] { Run(); });
    clockid_t clock;
    // Without a CPU clock for the thread, CpuTime returns zero.
    if (pthread_getcpuclockid(thread_.native_handle(), &clock) == 0) cpuClock_ = clock;
}

void Simulator::Stop() {
    const uint64_t one = 1;
    // Adding one to the eventfd counter wakes ppoll in Run. The result is ignored, and repeated
    // calls only raise the count.
    [[maybe_unused]] const ssize_t written = write(stopEvent_, &one, sizeof one);
}

void Simulator::SetAbortAfter(std::optional<uint64_t> bytes) {
    std::lock_guard lock(mutex_);
    session_.SetAbortAfter(bytes);
}

void Simulator::SetNack(NackMode mode) {
    std::lock_guard lock(mutex_);
    session_.SetNack(mode);
}

SessionStats Simulator::Session() const {
    std::lock_guard lock(mutex_);
    return session_.Stats();
}

LineStats Simulator::Line() const {
    std::lock_guard lock(mutex_);
    LineStats line = line_;
    line.dropped = faults_.Dropped();
    line.corrupted = faults_.Corrupted();
    return line;
}

ReaderSettings Simulator::Settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

unsigned Simulator::LineSpeed() const {
    std::lock_guard lock(mutex_);
    return session_.LineSpeed();
}

bool Simulator::Restarting() const {
    std::lock_guard lock(mutex_);
    return !session_.Listening(Clock::now());
}

std::chrono::nanoseconds Simulator::CpuTime() const {
    timespec used{};
    if (!cpuClock_ || clock_gettime(*cpuClock_, &used) != 0) return {};
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

void Simulator::Log(const std::string& line) const {
    if (options_.verbose) std::fprintf(stderr, "lumosim: %s\n", line.c_str());
}

bool Simulator::SpeedsDiffer() const {
    // Checked only with strictSpeed; an unknown host speed never counts as different.
    if (!options_.strictSpeed) return false;
    const auto host = pty_.HostSpeed();
    return host && *host != session_.LineSpeed();
}

void Simulator::Queue(std::span<const uint8_t> frame) {
    // The whole answer is lost when the host's port runs at another speed.
    if (SpeedsDiffer()) {
        Log("answer lost: the host's port runs at another speed");
        return;
    }
    outbound_.SetSpeed(session_.LineSpeed());
    const auto now = Clock::now();
    for (uint8_t byte : frame) {
        // Each byte passes the fault model on its own and gets its own paced arrival time.
        if (faults_.Pass(byte)) sending_.push_back({outbound_.Arrival(now), byte});
    }
    if (!sending_.empty()) session_.LineActive(sending_.back().due);
}

void Simulator::ReadLine(Clock::time_point now) {
    std::array<uint8_t, 4096> buffer;
    const ssize_t count = read(pty_.MasterFd(), buffer.data(), buffer.size());
    if (count <= 0) return;
    line_.bytesIn += static_cast<uint64_t>(count);
    // Bytes are taken off the terminal and counted even when ignored, so they do not pile up while
    // silent, restarting or at a mismatched speed.
    if (silent_ || !session_.Listening(now) || SpeedsDiffer()) return;
    inbound_.SetSpeed(session_.LineSpeed());
    for (uint8_t byte : std::span(buffer.data(), static_cast<std::size_t>(count))) {
        if (faults_.Pass(byte)) received_.push_back({inbound_.Arrival(now), byte});
    }
}

void Simulator::FeedDue(Clock::time_point now) {
    while (!received_.empty() && received_.front().due <= now) {
        const uint8_t byte = received_.front().byte;
        // Activity is marked at the byte's arrival time rather than at now.
        session_.LineActive(received_.front().due);
        received_.pop_front();
        const lumolink::FrameEvent event = receiver_.PutByte(byte);
        if (event == lumolink::FrameEvent::Packet) {
            session_.Handle(receiver_.Packet(), now);
        } else if (event != lumolink::FrameEvent::None && event != lumolink::FrameEvent::Empty) {
            ++line_.badFrames;
            session_.OnBadFrame(now);
        }
    }
}

void Simulator::WriteDue(Clock::time_point now) {
    std::array<uint8_t, 4096> buffer;
    while (!sending_.empty() && sending_.front().due <= now) {
        std::size_t count = 0;
        // Gathers the due bytes from the front of the queue, at most the buffer's 4096.
        while (count < buffer.size() && count < sending_.size() && sending_[count].due <= now) {
            buffer[count] = sending_[count].byte;
            ++count;
        }
        const ssize_t written = write(pty_.MasterFd(), buffer.data(), count);
        if (written <= 0) return;  // the terminal is full: wait until it can take more
        // A partial write removes only what the terminal took; the rest stays queued in order.
        sending_.erase(sending_.begin(), sending_.begin() + written);
        line_.bytesOut += static_cast<uint64_t>(written);
    }
}

std::optional<std::chrono::nanoseconds> Simulator::PollTimeout(Clock::time_point now) const {
    std::optional<Clock::time_point> next = session_.NextTimer();
    const auto consider = [&](const std::deque<TimedByte>& queue) {
        // Keeps the earliest of the session timer and the two queue fronts.
        if (!queue.empty() && (!next || queue.front().due < *next)) next = queue.front().due;
    };
    consider(received_);
    consider(sending_);
    if (!next) return std::nullopt;
    // A deadline already passed gives zero, so ppoll returns at once; no deadline means waiting
    // without limit.
    return std::max(std::chrono::nanoseconds(0), *next - now);
}

void Simulator::Run() {
    Log("reader \"" + options_.firmware + "/" + options_.identifier + "\" on " + DevicePath());
    for (;;) {
        std::optional<std::chrono::nanoseconds> timeout;
        bool wantWrite;
        {
            std::lock_guard lock(mutex_);
            const auto now = Clock::now();
            FeedDue(now);
            session_.Tick(now);
            // Answers made just now are due at once when bytes are not paced.
            const auto later = Clock::now();
            WriteDue(later);
            // Due bytes still queued mean the terminal was full, so the loop waits up to 50 ms for
            // POLLOUT instead of waiting for the next timer.
            wantWrite = !sending_.empty() && sending_.front().due <= later;
            timeout = wantWrite ? kFullLineWait : PollTimeout(later);
        }
        // The lock is not held while waiting, so getters on other threads can run.
        std::array<pollfd, 3> fds = {
            {{stopEvent_, POLLIN, 0},
             {pty_.HostCloseFd(), POLLIN, 0},
             {pty_.MasterFd(), short(POLLIN | (wantWrite ? POLLOUT : 0)), 0}}};
        timespec wait{};
        if (timeout) {
            // Example: 1'500'000'000 ns becomes 1 s and 500'000'000 ns.
            wait.tv_sec = static_cast<time_t>(timeout->count() / 1'000'000'000);
            wait.tv_nsec = static_cast<long>(timeout->count() % 1'000'000'000);
        }
        if (ppoll(fds.data(), fds.size(), timeout ? &wait : nullptr, nullptr) < 0 &&
            errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "ppoll");
        }
        // A stop ends the loop before anything else is read.
        if (fds[0].revents & POLLIN) return;
        std::lock_guard lock(mutex_);
        if (fds[2].revents & POLLIN) ReadLine(Clock::now());
        if (fds[1].revents & POLLIN) {
            Log("the host closed the port");
            // Answers still queued are dropped when the host closes the port.
            sending_.clear();
            pty_.HostClosed();
        }
    }
}

}  // namespace lumosim
