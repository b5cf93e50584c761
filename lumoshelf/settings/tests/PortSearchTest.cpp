/*
 * Tests the port search on its own, with a fake link and a recording view. The link's reader
 * answers on one port name, and only 150 ms after Connect. The view records status lines, messages
 * and the outcome under a mutex. Start runs the search in the background; tests block in WaitDone
 * until SearchDone gives an outcome, then Join and check which names were tried, in what order,
 * and each port's line.
 */
#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "PtyPort.h"
#include "settings/PortSearch.h"

namespace {

using namespace std::chrono_literals;

// A link on which the reader answers on one port name, a little after Connect.
class FakeLink : public lumo::CLXPortSearchLink {
public:
    // readerPort is matched against the name given to Connect, which is the SearchedPort's first
    // field: COMn for the named ports, the path for added ones.
    explicit FakeLink(std::string readerPort) : readerPort_(std::move(readerPort)) {}
    int Disconnect() override {
        std::lock_guard lock(mutex_);
        connected_.clear();
        return 0;
    }
    int Connect(const char* portName, int) override {
        std::lock_guard lock(mutex_);
        connected_ = portName;
        connectTime_ = std::chrono::steady_clock::now();
        attempts_.push_back(portName);
        return 0;
    }
    int GetEbConnectState() override {
        std::lock_guard lock(mutex_);
        // A state check made right after Connect sees 11; the reader shows only to a search that
        // keeps polling within its attempt limit.
        const bool answers =
            connected_ == readerPort_ && std::chrono::steady_clock::now() - connectTime_ > 150ms;
        return answers ? 10 : 11;
    }
    std::vector<std::string> Attempts() {
        std::lock_guard lock(mutex_);
        return attempts_;
    }

private:
    std::mutex mutex_;
    std::string readerPort_;
    std::string connected_;
    std::chrono::steady_clock::time_point connectTime_;
    std::vector<std::string> attempts_;
};

class RecordingView : public lumo::CLXPortSearchView {
public:
    void SetStatusLine(int port, const std::string& text) override {
        std::lock_guard lock(mutex_);
        lines_[port] = text;
        // Records that a "searching..." line was shown at some point, whatever the final lines
        // are.
        if (text.find("searching...") != std::string::npos) spinnerSeen_ = true;
    }
    void SetMessageLine(const std::string& text) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(text);
    }
    // Wakes WaitDone, which may be blocked on another thread.
    void SearchDone(lumo::PortSearchOutcome outcome, int foundPort) override {
        std::lock_guard lock(mutex_);
        outcome_ = outcome;
        foundPort_ = foundPort;
        done_.notify_all();
    }
    void WaitDone() {
        std::unique_lock lock(mutex_);
        // Waits until outcome_ is nonzero, for at most 20 s; the assertion fails the test on
        // timeout.
        ASSERT_TRUE(done_.wait_for(lock, 20s, [&] { return outcome_ != 0; }));
    }
    std::string Line(int port) {
        std::lock_guard lock(mutex_);
        return lines_[port];
    }

    std::mutex mutex_;
    std::condition_variable done_;
    std::map<int, std::string> lines_;
    std::vector<std::string> messages_;
    bool spinnerSeen_ = false;
    // 0 means SearchDone has not been called yet.
    int outcome_ = 0;
    int foundPort_ = -1;
};

std::vector<lumo::SearchedPort> Ports(const std::array<std::string, 6>& paths) {
    std::vector<lumo::SearchedPort> ports;
    // Index i gets the name COM(i+1); index 2, for example, is COM3.
    for (int i = 0; i < 6; ++i) ports.push_back({"COM" + std::to_string(i + 1), paths[i]});
    return ports;
}

// A path that does not exist, reported as "Port Absent".
const std::string kAbsent = "/dev/lumo-no-such-port";

TEST(PortSearchTest, FindsTheReaderAmongFreeAbsentAndHeldPorts) {
    PtyPort com1, com2, com3, com5;
    ASSERT_TRUE(com5.Hold());
    FakeLink link("COM3");
    RecordingView view;
    lumo::CLXPortSearch search(link, view, 400ms);
    search.Start(Ports({com1.Path(), com2.Path(), com3.Path(), kAbsent, com5.Path(), kAbsent}));
    view.WaitDone();
    search.Join();

    EXPECT_EQ(view.outcome_, lumo::kReaderFound);
    // foundPort counts from 0, so 2 is COM3.
    EXPECT_EQ(view.foundPort_, 2);
    // Absent ports are not connected to, and nothing after COM3 is tried once the reader answers
    // there.
    EXPECT_EQ(link.Attempts(), (std::vector<std::string>{"COM1", "COM2", "COM3"}));
    EXPECT_EQ(view.Line(0), "Port Present, Lumo eBook Not Attached");
    EXPECT_EQ(view.Line(1), "Port Present, Lumo eBook Not Attached");
    EXPECT_EQ(view.Line(2), "Port Present, Lumo eBook Attached");
    EXPECT_EQ(view.Line(3), "Port Absent");
    EXPECT_EQ(view.Line(4), "Port Present, Other Device Attached");
    EXPECT_EQ(view.Line(5), "Port Absent");
    EXPECT_TRUE(view.spinnerSeen_);
    EXPECT_EQ(view.messages_.front(), "Searching for Lumo eBook...");
    // The message line is cleared once the search finishes.
    EXPECT_EQ(view.messages_.back(), "");
}

TEST(PortSearchTest, PortsFoundOnTheMachineAreTriedAfterTheNamedOnes) {
    PtyPort com1, adapter;
    FakeLink link(adapter.Path());
    RecordingView view;
    lumo::CLXPortSearch search(link, view, 400ms);
    std::vector<lumo::SearchedPort> ports =
        Ports({com1.Path(), kAbsent, kAbsent, kAbsent, kAbsent, kAbsent});
    // An added port uses its path as its name; as the seventh entry it is found at index 6, after
    // COM1 and the absent ports.
    ports.push_back({adapter.Path(), adapter.Path()});
    search.Start(std::move(ports));
    view.WaitDone();
    search.Join();
    EXPECT_EQ(view.outcome_, lumo::kReaderFound);
    EXPECT_EQ(view.foundPort_, 6);
    EXPECT_EQ(link.Attempts(), (std::vector<std::string>{"COM1", adapter.Path()}));
    EXPECT_EQ(view.Line(6), "Port Present, Lumo eBook Attached");
}

TEST(PortSearchTest, SummariesWhenNoPortCanBeTried) {
    PtyPort held;
    ASSERT_TRUE(held.Hold());
    struct Case {
        const char* name;
        std::array<std::string, 6> paths;
        lumo::PortSearchOutcome outcome;
    };
    const Case cases[] = {
        {"no ports", {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent}, lumo::kNoSerialPorts},
        {"all in use",
         {held.Path(), kAbsent, kAbsent, kAbsent, kAbsent, kAbsent},
         lumo::kAllPortsInUse},
    };
    for (const Case& c : cases) {
        FakeLink link("COM1");
        RecordingView view;
        lumo::CLXPortSearch search(link, view, 400ms);
        search.Start(Ports(c.paths));
        view.WaitDone();
        EXPECT_EQ(view.outcome_, c.outcome) << c.name;
        // When nothing can be tried, foundPort is reported as 0.
        EXPECT_EQ(view.foundPort_, 0) << c.name;
        // Held and absent ports are never connected to.
        EXPECT_TRUE(link.Attempts().empty()) << c.name;
    }
}

TEST(PortSearchTest, AFreePortWithoutReaderIsReportedAfterItsAttemptLimit) {
    PtyPort com1;
    FakeLink link("COM6");
    RecordingView view;
    lumo::CLXPortSearch search(link, view, 300ms);
    const auto start = std::chrono::steady_clock::now();
    search.Start(Ports({com1.Path(), kAbsent, kAbsent, kAbsent, kAbsent, kAbsent}));
    view.WaitDone();
    // The search waits out the full 300 ms limit on the free port before reporting it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_EQ(view.outcome_, lumo::kReaderNotFound);
    EXPECT_EQ(view.Line(0), "Port Present, Lumo eBook Not Attached");
}

TEST(PortSearchTest, ASearchStartedAfterACancelRunsInFull) {
    PtyPort com1, com2;
    FakeLink link("COM2");
    RecordingView first;
    {
        lumo::CLXPortSearch search(link, first, 10s);
        search.Start(Ports({com1.Path(), com2.Path(), kAbsent, kAbsent, kAbsent, kAbsent}));
        std::this_thread::sleep_for(200ms);
        // Cancelled about 200 ms in, while COM1 is being tried: the outcome is "not found" and
        // COM1's line stays at "Port Present" with no verdict.
        search.RequestCancel();
        first.WaitDone();
        EXPECT_EQ(first.outcome_, lumo::kReaderNotFound);
        EXPECT_EQ(first.Line(0), "Port Present");

        RecordingView second;
        lumo::CLXPortSearch again(link, second, 400ms);
        // The first search is joined before the second starts on the same link.
        search.Join();
        again.Start(Ports({com1.Path(), com2.Path(), kAbsent, kAbsent, kAbsent, kAbsent}));
        second.WaitDone();
        EXPECT_EQ(second.outcome_, lumo::kReaderFound);
        // COM2 is found at index 1, so the earlier cancel does not stop the new search.
        EXPECT_EQ(second.foundPort_, 1);
    }
}

}  // namespace
