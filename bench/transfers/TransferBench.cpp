// A send job of ten editions through the transfer worker, against the same ten files sent with
// the link's own TransferFile, both to a simulated reader paced at 115200 bit/s. The worker's
// job thread, edition copies and progress reports may add at most 5 % to the link's time, and
// the progress reports that drive the dialog must come at least four times a second.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "PacedReader.h"
#include "lumosim/Simulator.h"
#include "testing/EditionBuilder.h"
#include "testing/RecordingWindow.h"
#include "transfers/TransferWorker.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::Seconds;
using namespace std::chrono_literals;

namespace {

constexpr int kEditions = 10;
constexpr std::size_t kEditionBytes = 16 * 1024;

using PlainLink = CLumoConnectFinal<CLumoConnect>;

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--help") {
        std::puts(
            "transfer_bench: sends ten editions to a simulated reader at a paced 115200 "
            "bit/s, once with the link's TransferFile and once as a worker send job, and "
            "prints the job's overhead and the rate of progress reports against their "
            "targets (at most 5 %, at least 4 per second). Exit code 1 when a target is "
            "missed.");
        return 0;
    }
    std::string pattern = (fs::temp_directory_path() / "transfer-bench-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX inside the buffer, so pattern then holds the new
    // folder's path. A null result ends the bench with exit code 2.
    if (mkdtemp(pattern.data()) == nullptr) return 2;
    const fs::path dir = pattern;
    std::vector<std::string> files;
    for (int i = 0; i < kEditions; ++i) {
        lumotest::EditionBuilder edition;
        edition.entries = {{"info", "Title=Bench " + std::to_string(i) + "\n", 2},
                           {"page", std::string(kEditionBytes, static_cast<char>('a' + i))}};
        const fs::path path = dir / ("bench" + std::to_string(i) + ".lx");
        edition.WriteTo(path);
        files.push_back(path.string());
    }

    Clock::duration linkTime{};
    {
        // Each run gets its own reader on its own flash folder, so the job's sends land on a
        // reader untouched by the link's sends.
        auto reader = bench::StartPacedReader(dir / "flash-link");
        PlainLink link;
        if (!bench::ConnectAt115200(link, reader->DevicePath())) return 2;
        // Timing starts after the connection, so only the ten transfers count.
        const auto start = Clock::now();
        for (const std::string& file : files) {
            // Each file is sent under its own file name, one at a time; any failure ends the bench
            // with exit code 2.
            CLumoConnectTransfer transfer(file.c_str(), fs::path(file).filename().c_str(),
                                          PPP_CONN_XFER_DIR_SEND, 1, LUMO_FILE_TYPE_DEFAULT, 0);
            if (link.TransferFile(&transfer) != EB_ERR_SUCCESS) return 2;
        }
        linkTime = Clock::now() - start;
        link.Disconnect();
    }

    Clock::duration jobTime{};
    double reportsPerSecond = 0;
    {
        auto reader = bench::StartPacedReader(dir / "flash-job");
        // The worker's settings file sits in the bench folder, which is removed after both runs.
        std::string settings = (dir / "settings.ini").string();
        CLumoConnectFinal<CLXTransferWorker> worker(settings);
        if (!bench::ConnectAt115200(worker, reader->DevicePath())) return 2;
        auto window = std::make_shared<RecordingWindow>();
        // The job's time runs from StartSend until the window records the end, so the worker's job
        // thread, edition copies and reports all count in it.
        const auto start = Clock::now();
        worker.StartSend(files, 1, window);
        if (!window->WaitEnded(600s) || window->endResult != EB_ERR_SUCCESS) return 2;
        jobTime = Clock::now() - start;
        // Reports during the files' transfers, without the reader's pause after each file.
        std::lock_guard lock(window->mutex);
        // One second per edition is taken off the job's time. For example, 40 reports in a 20 s
        // job count over 10 s, which is 4 per second, just on target.
        reportsPerSecond =
            static_cast<double>(window->reports.size()) / (Seconds(jobTime) - kEditions * 1.0);
        worker.Disconnect();
    }
    fs::remove_all(dir);

    // For example, a 20.8 s job against 20 s for the link alone is +4 %, within the 5 % target.
    const double overhead = (Seconds(jobTime) / Seconds(linkTime) - 1.0) * 100.0;
    const bool overheadOk = overhead <= 5.0;
    const bool reportsOk = reportsPerSecond >= 4.0;
    std::printf("link alone:   %d editions of %zu KB in %.2f s\n", kEditions, kEditionBytes / 1024,
                Seconds(linkTime));
    std::printf("worker job:   %.2f s, overhead %+.2f %% (target <= 5 %%): %s\n", Seconds(jobTime),
                overhead, overheadOk ? "ok" : "MISSED");
    std::printf("progress:     %.1f reports per second while sending (target >= 4): %s\n",
                reportsPerSecond, reportsOk ? "ok" : "MISSED");
    // Exit 0 only when both targets hold; 2 stays for setup or transfer failures.
    return overheadOk && reportsOk ? 0 : 1;
}
