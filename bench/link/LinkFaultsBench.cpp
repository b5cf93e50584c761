// Faults: files of random sizes sent to and fetched from a reader on a line that loses and
// changes bytes. Every transfer must arrive byte-identical or fail with a clear code; none may
// report success with other content; and the link must be connected again at the end.

#include <chrono>
#include <cstdio>

#include "FaultRun.h"
#include "testing/ReaderHarness.h"
#include "testing/TempFolder.h"

using namespace std::chrono;

int main(int argc, char** argv) {
    CLI::App app{"Transfers over a noisy line against the simulated reader"};
    FaultRun run;
    run.files = 50;
    run.maxSize = 64 * 1024;
    run.reader.drop = 0.01;
    run.reader.corrupt = 0.01;
    run.AddOptions(app);
    CLI11_PARSE(app, argc, argv);

    lumotest::TempFolder folder;
    run.reader.flash = folder.Path() / "flash";
    lumotest::ReaderHarness harness(run.reader);
    const auto start = steady_clock::now();
    if (!harness.Connect(BAUD_BITS_ALL, minutes(2))) {
        std::fprintf(stderr, "the simulated reader did not connect\n");
        return 1;
    }
    run.Move(folder.Path(), [&](bool send, const std::string& name, const auto& source,
                                const auto& target) {
        harness.Host().WaitForState(EB_ERR_STATUS_CONNECTED, minutes(1));
        return FaultOutcome{send ? harness.Send(source, name) : harness.Fetch(name, target)};
    });
    const bool reconnected = harness.Host().WaitForState(EB_ERR_STATUS_CONNECTED, minutes(1));
    run.Print("", duration<double>(steady_clock::now() - start).count(), harness.Reader().Line());
    const bool met = run.sent.wrongContent == 0 && run.fetched.wrongContent == 0 && reconnected;
    std::printf("no success with wrong content, connected afterwards: %s\n",
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
