// Line efficiency: a text edition sent to and fetched from a reader that paces its bytes at each
// speed of the mask in turn. The time of each transfer is compared with the time its bytes need
// on the wire (every frame both ways, one after the other, 10 bits a byte). Target: at most 10 %
// more, at every speed. The edition takes about as long on the wire at every speed: 256 KiB at
// 115200 bit/s, a 48th of that at 2400 bit/s.

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>

#include "testing/ReaderHarness.h"
#include "testing/TempFolder.h"
#include "testing/TestFiles.h"

namespace {

using namespace std::chrono;
using lumotest::ReaderHarness;

constexpr double kBitsPerByte = 10;
constexpr double kTarget = 1.10;

struct Speed {
    BAUD_BITS_MASK bit;
    unsigned bitsPerSecond;
};
constexpr Speed kSpeeds[] = {{BAUD_BITS_115200, 115200},
                             {BAUD_BITS_57600, 57600},
                             {BAUD_BITS_19200, 19200},
                             {BAUD_BITS_9600, 9600},
                             {BAUD_BITS_2400, 2400}};

struct Measure {
    EB_ERR_STATUS result;
    double seconds;
    double wireSeconds;
};

template <typename Transfer>
Measure Time(ReaderHarness& harness, unsigned bitsPerSecond, Transfer transfer) {
    harness.Host().WaitForState(EB_ERR_STATUS_CONNECTED, seconds(10));
    const lumosim::LineStats before = harness.Reader().Line();
    const auto start = steady_clock::now();
    const EB_ERR_STATUS result = transfer();
    const double elapsed = duration<double>(steady_clock::now() - start).count();
    const lumosim::LineStats after = harness.Reader().Line();
    const double bytes = double(after.bytesIn - before.bytesIn + after.bytesOut - before.bytesOut);
    return {result, elapsed, bytes * kBitsPerByte / bitsPerSecond};
}

bool Report(const char* what, unsigned bitsPerSecond, const Measure& m) {
    const double ratio = m.seconds / m.wireSeconds;
    const bool met = m.result == EB_ERR_SUCCESS && ratio <= kTarget;
    std::printf(
        "%6u bit/s %-6s %s: %.3f s, bytes on the wire need %.3f s, ratio %.3f (target <= %.2f) "
        "%s\n",
        bitsPerSecond, what, CLumoConnect::GetEbErrMsg(m.result), m.seconds, m.wireSeconds, ratio,
        kTarget, met ? "met" : "MISSED");
    return met;
}

// Sends and fetches an edition of `size` bytes at one speed; true when both met the target and
// the edition came back as it went.
bool RunAt(const Speed& speed, std::size_t size) {
    lumotest::TempFolder folder;
    lumosim::SimulatorOptions options;
    options.flash = folder.Path() / "flash";
    options.pace = true;
    options.strictSpeed = true;
    options.speeds = speed.bit;
    ReaderHarness harness(options);
    if (!harness.Connect()) {
        std::fprintf(stderr, "the simulated reader did not connect at %u bit/s\n",
                     speed.bitsPerSecond);
        return false;
    }
    const auto edition = lumotest::MakeTextEdition("Efficiency", size);
    lumotest::WriteFile(folder.Path() / "text.lx", edition);
    std::printf("%6u bit/s edition of %zu bytes\n", speed.bitsPerSecond, edition.size());

    const Measure send = Time(harness, speed.bitsPerSecond,
                              [&] { return harness.Send(folder.Path() / "text.lx", "text.lx"); });
    const Measure fetch = Time(harness, speed.bitsPerSecond,
                               [&] { return harness.Fetch("text.lx", folder.Path() / "back.lx"); });
    const bool sendMet = Report("send", speed.bitsPerSecond, send);
    const bool fetchMet = Report("fetch", speed.bitsPerSecond, fetch);
    const bool intact = lumotest::ReadBytes(folder.Path() / "back.lx") == edition;
    if (!intact) std::printf("the fetched edition differs from the one sent\n");
    return sendMet && fetchMet && intact;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Line efficiency of the link at every speed against the paced simulated reader"};
    std::size_t size = 256 * 1024;
    unsigned mask = BAUD_BITS_ALL;
    app.add_option("--size", size, "Edition size in bytes at 115200 bit/s, less at lower speeds")
        ->capture_default_str();
    app.add_option("--speeds", mask,
                   "Speed bits to measure: 16=115200 8=57600 4=19200 2=9600 1=2400")
        ->check(CLI::Range(1u, 31u))
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    bool met = true;
    for (const Speed& speed : kSpeeds) {
        if ((mask & speed.bit) == 0) continue;
        met = RunAt(speed, size * speed.bitsPerSecond / 115200) && met;
    }
    return met ? 0 : 1;
}
