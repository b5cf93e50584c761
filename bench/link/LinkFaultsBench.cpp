// Faults: files of random sizes sent to and fetched from a reader on a line that loses and
// changes bytes. Every transfer must arrive byte-identical or fail with a clear code; none may
// report success with other content; and the link must be connected again at the end.

#include <chrono>
#include <cstdio>
#include <random>

#include "FaultRun.h"
#include "testing/ReaderHarness.h"
#include "testing/TempFolder.h"
#include "testing/TestFiles.h"

namespace {

using namespace std::chrono;
using lumotest::ReadBytes;
using lumotest::WriteFile;

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Transfers over a noisy line against the simulated reader"};
    FaultRun run{50, 64 * 1024, {}};
    run.reader.drop = 0.01;
    run.reader.corrupt = 0.01;
    run.AddOptions(app);
    CLI11_PARSE(app, argc, argv);
    const int files = run.files;
    const std::size_t maxSize = run.maxSize;
    lumosim::SimulatorOptions& options = run.reader;

    lumotest::TempFolder folder;
    options.flash = folder.Path() / "flash";
    lumotest::ReaderHarness harness(options);
    const auto start = steady_clock::now();
    if (!harness.Connect(BAUD_BITS_ALL, minutes(2))) {
        std::fprintf(stderr, "the simulated reader did not connect\n");
        return 1;
    }

    std::mt19937 random(static_cast<unsigned>(options.seed));
    FaultTally sent, fetched;
    for (int i = 0; i < 2 * files; ++i) {
        const bool send = i % 2 == 0;
        std::vector<uint8_t> content(random() % (maxSize + 1));
        for (auto& byte : content) byte = static_cast<uint8_t>(random());
        const std::string name = "f" + std::to_string(i) + ".bin";
        const auto source = send ? folder.Path() / name : harness.Flash() / name;
        const auto target = send ? harness.Flash() / name : folder.Path() / name;
        WriteFile(source, content);

        harness.Host().WaitForState(EB_ERR_STATUS_CONNECTED, minutes(1));
        const EB_ERR_STATUS result =
            send ? harness.Send(source, name) : harness.Fetch(name, target);
        FaultTally& tally = send ? sent : fetched;
        if (result != EB_ERR_SUCCESS) {
            ++tally.failures[CLumoConnect::GetEbErrMsg(result)];
        } else if (ReadBytes(target) == content) {
            ++tally.intact;
        } else {
            ++tally.wrongContent;
        }
    }
    const bool reconnected = harness.Host().WaitForState(EB_ERR_STATUS_CONNECTED, minutes(1));
    const lumosim::LineStats line = harness.Reader().Line();

    std::printf("%d files each way, 0 to %zu bytes, drop %.3f, corrupt %.3f, %.0f s\n", files,
                maxSize, options.drop, options.corrupt,
                duration<double>(steady_clock::now() - start).count());
    sent.Print("send");
    fetched.Print("fetch");
    std::printf("line: %llu bytes in, %llu out, %llu lost, %llu changed, %llu bad frames\n",
                (unsigned long long)line.bytesIn, (unsigned long long)line.bytesOut,
                (unsigned long long)line.dropped, (unsigned long long)line.corrupted,
                (unsigned long long)line.badFrames);
    const bool met = sent.wrongContent == 0 && fetched.wrongContent == 0 && reconnected;
    std::printf("no success with wrong content, connected afterwards: %s\n",
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
