// Jobs over a noisy line: files of random sizes sent to and fetched from the simulated reader
// through the transfer worker's jobs, one job a file, on a line that loses and changes bytes.
// The worker sends a file again when the line failed it, so every file must arrive intact and
// no job may fail. Prints the figures against that target.

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>

#include "lumosim/Simulator.h"
#include "testing/RecordingWindow.h"
#include "testing/TempFolder.h"
#include "testing/TestFiles.h"
#include "transfers/TransferWorker.h"

namespace {

using namespace std::chrono;

// Counts for one direction. intact and wrongContent count files that arrived equal or different,
// and retries counts the files the windows report as sent again. failedJobs counts failures by
// error message.
struct Tally {
    int intact = 0;
    int wrongContent = 0;
    int retries = 0;
    std::map<std::string, int> failedJobs;
};

// Failed jobs print as message and count in the map's sorted order, or as "none".
void Print(const char* direction, const Tally& tally) {
    std::printf("%-6s intact %d, wrong content %d, files tried again %d, failed jobs:", direction,
                tally.intact, tally.wrongContent, tally.retries);
    if (tally.failedJobs.empty()) std::printf(" none");
    for (const auto& [code, count] : tally.failedJobs) std::printf(" %s %d", code.c_str(), count);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Transfer jobs over a noisy line against the simulated reader"};
    int files = 40;
    std::size_t maxSize = 256 * 1024;
    lumosim::SimulatorOptions options;
    // By default one byte in 100,000 is lost and one changed. The options below can replace these
    // rates.
    options.drop = 0.00001;
    options.corrupt = 0.00001;
    app.add_option("--files", files, "Files each way")->capture_default_str();
    app.add_option("--max-size", maxSize, "Largest file size in bytes")->capture_default_str();
    app.add_option("--drop", options.drop, "Probability that a byte is lost")
        ->capture_default_str();
    app.add_option("--corrupt", options.corrupt, "Probability that a byte is changed")
        ->capture_default_str();
    app.add_option("--seed", options.seed, "Seed of the line faults")->capture_default_str();
    // CLI11_PARSE returns from main on a parse error or a help request.
    CLI11_PARSE(app, argc, argv);

    lumotest::TempFolder folder;
    options.flash = folder.Path() / "flash";
    lumosim::Simulator reader(options);
    reader.Start();
    // The worker reads its port from this file, so the file must name the simulator's device
    // before the worker is made.
    lumotest::WriteFile(folder.Path() / "settings.ini",
                        "[DataComm]\nComPort=" + reader.DevicePath() + "\nBaud=31\n");
    CLumoConnectFinal<CLXTransferWorker> worker((folder.Path() / "settings.ini").string());
    const auto start = steady_clock::now();
    // The link must come up within two minutes before any job starts.
    if (worker.Connect(nullptr, 0) != EB_ERR_SUCCESS || !worker.WaitConnected(minutes(2))) {
        std::fprintf(stderr, "the simulated reader did not connect\n");
        return 1;
    }

    // Seeded like the line faults, so one seed repeats the file sizes, their contents and the
    // faults.
    std::mt19937 random(static_cast<unsigned>(options.seed));
    Tally sent, fetched;
    for (int i = 0; i < 2 * files; ++i) {
        // Even i sends and odd i fetches, so 2 * files jobs give files jobs each way.
        const bool send = i % 2 == 0;
        // The size runs from 0 to maxSize inclusive.
        std::vector<uint8_t> content(random() % (maxSize + 1));
        for (auto& byte : content) byte = static_cast<uint8_t>(random());
        const std::string name = "f" + std::to_string(i) + ".bin";
        // A send moves a file from the temporary folder to the simulator's flash, and a fetch
        // moves it the other way. The source is written first so each job has a file to move.
        const auto source = send ? folder.Path() / name : options.flash / name;
        const auto target = send ? options.flash / name : folder.Path() / name;
        lumotest::WriteFile(source, content);

        auto window = std::make_shared<RecordingWindow>();
        if (send) {
            worker.StartSend({source.string()}, 1, window);
        } else {
            worker.StartFetch({name}, {target.string()}, 1, window);
        }
        Tally& tally = send ? sent : fetched;
        // A job that does not end within ten minutes counts as failed under "no end", and its
        // content is not checked.
        if (!window->WaitEnded(seconds(600))) {
            ++tally.failedJobs["no end"];
            continue;
        }
        // Retries count for every job that ended, including jobs that succeeded after sending
        // again.
        tally.retries += static_cast<int>(window->retries.size());
        if (window->endResult != EB_ERR_SUCCESS) {
            ++tally.failedJobs[CLumoConnect::GetEbErrMsg(window->endResult)];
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
    Print("send", sent);
    Print("fetch", fetched);
    std::printf("line: %llu bytes in, %llu out, %llu lost, %llu changed, %llu bad frames\n",
                (unsigned long long)line.bytesIn, (unsigned long long)line.bytesOut,
                (unsigned long long)line.dropped, (unsigned long long)line.corrupted,
                (unsigned long long)line.badFrames);
    // Any wrong content or any failed or unended job misses the target.
    const bool met = sent.intact == files && fetched.intact == files;
    std::printf("every file intact, no job failed: %s\n", met ? "met" : "MISSED");
    reader.Stop();
    return met ? 0 : 1;
}
