/*
 * Runs the reader search on its own thread. Every given port is probed first; then each free port
 * is connected to in turn and polled until the link reports the connected state, the attempt limit
 * passes or a cancel is requested. Progress goes to the view as a status line per port and one
 * message line, and the run ends with SearchDone.
 */
#include "settings/PortSearch.h"

#include "library/Translation.h"
#include "settings/PortProbe.h"

namespace lumo {
namespace {
constexpr int kStateConnected = 10;
constexpr const char kSpinner[] = {'-', '\\', '|', '/'};
}  // namespace

CLXPortSearch::CLXPortSearch(CLXPortSearchLink& link, CLXPortSearchView& view,
                             std::chrono::milliseconds attemptLimit)
    : link_(link), view_(view), attemptLimit_(attemptLimit) {}

// Cancelling first stops a running attempt at its next check, so the join does not wait out the
// attempt limit.
CLXPortSearch::~CLXPortSearch() {
    RequestCancel();
    Join();
}

// After the join, the old thread no longer reads ports_ or cancelRequested_; resetting the flag
// afterwards keeps a cancel aimed at the old run from stopping the new one.
void CLXPortSearch::Start(std::vector<SearchedPort> ports) {
    Join();
    ports_ = std::move(ports);
    statusLines_.assign(ports_.size(), std::string());
    cancelRequested_ = false;
    thread_ = std::thread([this] { Run(); });
}

void CLXPortSearch::Join() {
    if (thread_.joinable()) thread_.join();
}

void CLXPortSearch::ShowStatus(int port, const std::string& text) {
    statusLines_[port] = text;
    view_.SetStatusLine(port, text);
}

void CLXPortSearch::Run() {
    try {
        Search();
    } catch (...) {
        // Nothing leaves the search thread; the dialog still learns that the search ended.
        view_.SearchDone(kReaderNotFound, 0);
    }
}

void CLXPortSearch::Search() {
    link_.Disconnect();
    const int count = static_cast<int>(ports_.size());
    std::vector<PortProbeCode> codes(ports_.size(), kPortAbsent);
    bool anyPortExists = false;
    for (int port = 0; port < count; ++port) {
        std::string errorText;
        codes[port] = ProbeSerialPort(ports_[port].devicePath, errorText);
        if (codes[port] == kPortUnknown) view_.SetMessageLine(errorText);
        // A port in use counts as existing, so a search with no free port can report "all in use"
        // rather than "no ports".
        anyPortExists = anyPortExists || codes[port] == kPortPresent || codes[port] == kPortInUse;
        ShowStatus(port, PortProbeText(codes[port]));
    }

    view_.SetMessageLine(Tr("Searching for Lumo eBook..."));
    bool tried = false;
    int found = -1;
    for (int port = 0; port < count && found < 0; ++port) {
        // Only free ports are tried; in-use, absent and unknown ones keep their probe text.
        if (codes[port] != kPortPresent) continue;
        if (cancelRequested_) break;
        tried = true;
        if (TryReader(port)) {
            found = port;
        } else if (!cancelRequested_) {
            ShowStatus(port, Tr("Port Present, Lumo eBook Not Attached"));
        }
    }

    view_.SetMessageLine("");
    // A cancel before the first attempt leaves tried false, so the outcome then comes from the
    // probes alone.
    PortSearchOutcome outcome = kNoSerialPorts;
    if (tried) {
        outcome = found >= 0 ? kReaderFound : kReaderNotFound;
    } else if (anyPortExists) {
        outcome = kAllPortsInUse;
    }
    view_.SearchDone(outcome, found >= 0 ? found : 0);
}

bool CLXPortSearch::TryReader(int port) {
    link_.Disconnect();
    link_.Connect(ports_[port].name.c_str(), 0);
    const std::string before = statusLines_[port];
    for (int step = 0;; ++step) {
        // TRANSLATORS: %1 is the port's status, %2 a turning line (- \ | /).
        view_.SetStatusLine(port, Fill(Tr("%1, searching...%2"),
                                       {before, std::string_view(&kSpinner[step % 4], 1)}));
        if (cancelRequested_) {
            view_.SetStatusLine(port, before);
            return false;
        }
        std::this_thread::sleep_for(kStep);
        view_.SetStatusLine(port, before);
        if (link_.GetEbConnectState() == kStateConnected) {
            ShowStatus(port, Tr("Port Present, Lumo eBook Attached"));
            return true;
        }
        // With the default 14000 ms limit and 100 ms steps, this check first passes at step 139,
        // so a port gets 140 polls; a 250 ms limit would give three.
        if (kStep * (step + 1) >= attemptLimit_) return false;
    }
}

}  // namespace lumo
