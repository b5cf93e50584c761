// Jobs over a noisy line: files of random sizes sent to and fetched from the simulated reader
// through the transfer worker's jobs, one job a file, on a line that loses and changes bytes.
// The worker sends a file again when the line failed it, so every file must arrive intact and
// no job may fail. Prints the figures against that target.

#include <chrono>
#include <cstdio>

#include "FaultRun.h"
#include "testing/RecordingWindow.h"
#include "testing/TempFolder.h"
#include "transfers/TransferWorker.h"

using namespace std::chrono;

int main(int argc, char** argv) {
    CLI::App app{"Transfer jobs over a noisy line against the simulated reader"};
    FaultRun run;
    run.files = 40;
    run.maxSize = 256 * 1024;
    run.reader.drop = 0.00001;
    run.reader.corrupt = 0.00001;
    run.AddOptions(app);
    CLI11_PARSE(app, argc, argv);

    lumotest::TempFolder folder;
    run.reader.flash = folder.Path() / "flash";
    lumosim::Simulator reader(run.reader);
    reader.Start();
    lumotest::WriteFile(folder.Path() / "settings.ini",
                        "[DataComm]\nComPort=" + reader.DevicePath() + "\nBaud=31\n");
    CLumoConnectFinal<CLXTransferWorker> worker((folder.Path() / "settings.ini").string());
    const auto start = steady_clock::now();
    if (worker.Connect(nullptr, 0) != EB_ERR_SUCCESS || !worker.WaitConnected(minutes(2))) {
        std::fprintf(stderr, "the simulated reader did not connect\n");
        return 1;
    }
    run.Move(folder.Path(),
             [&](bool send, const std::string& name, const auto& source, const auto& target) {
                 auto window = std::make_shared<RecordingWindow>();
                 if (send) {
                     worker.StartSend({source.string()}, 1, window);
                 } else {
                     worker.StartFetch({name}, {target.string()}, 1, window);
                 }
                 if (!window->WaitEnded(seconds(600))) return FaultOutcome{EB_ERR_GENERAL_ERROR};
                 return FaultOutcome{window->endResult, static_cast<int>(window->retries.size())};
             });
    run.Print("through the worker's jobs", duration<double>(steady_clock::now() - start).count(),
              reader.Line());
    const bool met = run.sent.intact == run.files && run.fetched.intact == run.files;
    std::printf("every file intact, no job failed: %s\n", met ? "met" : "MISSED");
    reader.Stop();
    return met ? 0 : 1;
}
