// Jobs over a noisy line: files of random sizes sent to and fetched from the simulated reader
// through the transfer worker's jobs, one job a file, on a line that loses and changes bytes.
// The worker sends a file again when the line failed it, so every file must arrive intact and
// no job may fail. Prints the figures against that target.

#include <chrono>
#include <cstdio>
#include <random>

#include "FaultRun.h"
#include "lumosim/Simulator.h"
#include "testing/RecordingWindow.h"
#include "testing/TempFolder.h"
#include "testing/TestFiles.h"
#include "transfers/TransferWorker.h"

using namespace std::chrono;

int main(int argc, char** argv) {
    CLI::App app{"Transfer jobs over a noisy line against the simulated reader"};
    FaultRun run{40, 256 * 1024, {}};
    run.reader.drop = 0.00001;
    run.reader.corrupt = 0.00001;
    run.AddOptions(app);
    CLI11_PARSE(app, argc, argv);
    const int files = run.files;
    const std::size_t maxSize = run.maxSize;
    lumosim::SimulatorOptions& options = run.reader;

    lumotest::TempFolder folder;
    options.flash = folder.Path() / "flash";
    lumosim::Simulator reader(options);
    reader.Start();
    lumotest::WriteFile(folder.Path() / "settings.ini",
                        "[DataComm]\nComPort=" + reader.DevicePath() + "\nBaud=31\n");
    CLumoConnectFinal<CLXTransferWorker> worker((folder.Path() / "settings.ini").string());
    const auto start = steady_clock::now();
    if (worker.Connect(nullptr, 0) != EB_ERR_SUCCESS || !worker.WaitConnected(minutes(2))) {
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
        const auto source = send ? folder.Path() / name : options.flash / name;
        const auto target = send ? options.flash / name : folder.Path() / name;
        lumotest::WriteFile(source, content);

        auto window = std::make_shared<RecordingWindow>();
        if (send) {
            worker.StartSend({source.string()}, 1, window);
        } else {
            worker.StartFetch({name}, {target.string()}, 1, window);
        }
        FaultTally& tally = send ? sent : fetched;
        if (!window->WaitEnded(seconds(600))) {
            ++tally.failures["no end"];
            continue;
        }
        tally.retried += static_cast<int>(window->retries.size());
        if (window->endResult != EB_ERR_SUCCESS) {
            ++tally.failures[CLumoConnect::GetEbErrMsg(window->endResult)];
        } else if (lumotest::ReadBytes(target) == content) {
            ++tally.intact;
        } else {
            ++tally.wrongContent;
        }
    }
    const lumosim::LineStats line = reader.Line();
    std::printf(
        "%d files each way through the worker's jobs, 0 to %zu bytes, drop %g, "
        "corrupt %g, %.0f s\n",
        files, maxSize, options.drop, options.corrupt,
        duration<double>(steady_clock::now() - start).count());
    sent.Print("send");
    fetched.Print("fetch");
    std::printf("line: %llu bytes in, %llu out, %llu lost, %llu changed, %llu bad frames\n",
                (unsigned long long)line.bytesIn, (unsigned long long)line.bytesOut,
                (unsigned long long)line.dropped, (unsigned long long)line.corrupted,
                (unsigned long long)line.badFrames);
    const bool met = sent.intact == files && fetched.intact == files;
    std::printf("every file intact, no job failed: %s\n", met ? "met" : "MISSED");
    reader.Stop();
    return met ? 0 : 1;
}
