#pragma once

// What the transfer benches share: a simulated reader paced at the line's speed, a link brought
// up at 115200 bit/s, and a library side that shows nothing and asks nothing.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "library/LibraryInterfaces.h"
#include "lumolink/EbErrStatus.h"
#include "lumolink/PppTypes.h"
#include "lumosim/Simulator.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// A paced simulated reader on flash, seeded with the titles of seed when one is given.
inline std::unique_ptr<lumosim::Simulator> StartPacedReader(
    const std::filesystem::path& flash, const std::filesystem::path& seed = {}) {
    lumosim::SimulatorOptions options;
    options.flash = flash;
    options.seedTitles = seed;
    options.pace = true;
    auto reader = std::make_unique<lumosim::Simulator>(options);
    reader->Start();
    return reader;
}

template <typename Link>
bool ConnectAt115200(Link& link, const std::string& device) {
    using namespace std::chrono_literals;
    if (link.Connect(device.c_str(), BAUD_BITS_115200) != EB_ERR_SUCCESS) return false;
    const auto deadline = Clock::now() + 30s;
    while (link.GetEbConnectState() != EB_ERR_STATUS_CONNECTED && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    return link.GetEbConnectState() == EB_ERR_STATUS_CONNECTED;
}

class QuietUi : public ILXLibraryUI {
public:
    void ShowMessage(const std::string&, const std::string& text, Icon) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    void UpdateAllViews(int, const CLXCard*) override {}
};

}  // namespace bench
