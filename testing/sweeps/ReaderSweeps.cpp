// What the PC writes while it talks to the reader: a file fetched into the book folder, a reader
// software package unpacked part by part, the link log. The simulated reader runs in the same
// process; its flash is not the PC's, so its calls are not counted.
#include <chrono>
#include <iostream>
#include <map>

#include "library/StartupSettings.h"
#include "lumosim/Simulator.h"
#include "testing/EditionBuilder.h"
#include "testing/RecordingWindow.h"
#include "testing/TempFolder.h"
#include "testing/sweeps/SweepFixture.h"
#include "transfers/LXTransfer.h"
#include "transfers/TransferErrorText.h"
#include "transfers/TransferWorker.h"

namespace sweeps {
namespace {

using lumotest::SweepState;
using Worker = CLumoConnectFinal<CLXTransferWorker>;

// Longer than any job of the sweep takes; a job that outlasts it is a hang.
constexpr std::chrono::minutes kLongestJob{5};

// Runs work with the transfer worker connected to a simulated reader whose flash is in the
// folder; the counting begins before the worker connects, after beforeConnect.
TracedRun RunWithReader(const fs::path& folder, const Injection& injection,
                        const std::function<bool(Worker&)>& work,
                        const std::function<bool(Worker&)>& beforeConnect = nullptr) {
    lumotest::TraceOptions options;
    options.powerCutFolder = folder.string();
    options.ignoredFolders = {(folder / "flash").string()};
    return lumotest::TraceFunction(
        [&]() -> int {
            lumosim::SimulatorOptions simulated;
            simulated.flash = folder / "flash";
            simulated.identifier = kReaderId;
            lumosim::Simulator reader(simulated);
            reader.Start();
            Worker worker(SettingsPath(folder).string());
            lumotest::BeginCountingFileCalls();
            const bool connected =
                (!beforeConnect || beforeConnect(worker)) &&
                worker.Connect(reader.DevicePath().c_str(), BAUD_BITS_ALL) == EB_ERR_SUCCESS &&
                worker.WaitConnected(std::chrono::seconds(20));
            const bool done = connected && work(worker);
            std::fflush(nullptr);
            ::_exit(done ? 0 : 1);
        },
        injection, options);
}

// What the program tells the user of a job that failed.
bool Finished(RecordingWindow& end, const CLXTransferJob& job, const char* what) {
    if (!end.WaitEnded(kLongestJob)) {
        std::cerr << what << " did not end\n";
        return false;
    }
    if (end.endResult == EB_ERR_SUCCESS) return true;
    const lumo::TransferErrorText told =
        lumo::DescribeTransferError(end.endResult, job.LocalFailure());
    std::cerr << what << " failed: " << told.caption << ": " << told.text << '\n';
    return false;
}

std::map<std::string, std::string> FilesUnder(const SweepState& state, const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& [file, bytes] : state.files)
        if (file.starts_with(folder)) files.emplace(file, bytes);
    return files;
}

bool StartsWith(const SweepState& state, const std::string& file, const std::string& start) {
    const auto found = state.files.find(file);
    return found != state.files.end() && found->second.starts_with(start);
}

}  // namespace

std::vector<SweptOperation> ReaderOperations() {
    std::vector<SweptOperation> operations;

    // The reader's highlights of a title, fetched over the copy the library holds.
    SweptOperation fetch;
    fetch.name = "fetch into the book folder";
    fetch.prepare = [](const fs::path& folder) {
        PrepareLibrary(folder);
        lumotest::WriteFile(folder / "flash/histories.lh",
                            "newer highlights from the reader " + std::string(5000, 'H'));
    };
    fetch.run = [](const fs::path& folder, const Injection& injection) {
        return RunWithReader(folder, injection, [folder](Worker& worker) {
            auto end = std::make_shared<RecordingWindow>();
            const auto job = worker.StartFetch(
                {"histories.lh"}, {(BookFolder(folder) / kReaderId / "histories.lh").string()}, 1,
                end);
            return Finished(*end, *job, "fetching");
        });
    };
    operations.push_back(fetch);

    // A reader software package: its parts are written to the temporary folder one by one and
    // sent; what reaches the reader is part of the state after.
    SweptOperation package;
    package.name = "reader software package";
    package.prepare = [](const fs::path& folder) {
        PrepareLibrary(folder);
        lumotest::EditionBuilder built;
        built.magic = lumotest::kPackageMagic;
        built.entries = {{"kernel.bin", lumotest::SystemImage(1, std::string(5000, 'k'))},
                         {"wait", "5"},
                         {"fonts.bin", lumotest::SystemImage(3, std::string(3000, 'f'))},
                         {"notes.info", "about this package"}};
        built.WriteTo(folder / "incoming/update-001.025.lx");
        fs::create_directories(folder / "flash");
    };
    package.run = [](const fs::path& folder, const Injection& injection) {
        return RunWithReader(folder, injection, [folder](Worker& worker) {
            auto end = std::make_shared<RecordingWindow>();
            const auto job =
                worker.StartSend({(folder / "incoming/update-001.025.lx").string()}, 1, end);
            return Finished(*end, *job, "sending");
        });
    };
    // A package cut short on the reader is the reader's to deal with; the PC's side is whole.
    // It is sent when every part reached the reader; the library's last good copy, which any
    // start may renew, is the sweep's to weigh, not the package's.
    package.unwatchedFiles = {"flash"};
    package.sameAsAfter = [](const SweepState& after, const SweepState& now) {
        return FilesUnder(after, "flash/") == FilesUnder(now, "flash/") &&
               after.library == now.library;
    };
    operations.push_back(package);

    // The link log: earlier lines are never lost, and the link's lines are appended.
    SweptOperation log;
    log.name = "link log";
    static const std::string kEarlier = "[    0]:lines of an earlier session\n";
    log.prepare = [](const fs::path& folder) {
        PrepareLibrary(folder);
        lumotest::WriteFile(folder / "logs/link.log", kEarlier);
        fs::create_directories(folder / "flash");
    };
    log.run = [](const fs::path& folder, const Injection& injection) {
        return RunWithReader(
            folder, injection,
            [](Worker& worker) {
                std::string version, identifier;
                return worker.GetVersionAndId(version, identifier) == EB_ERR_SUCCESS;
            },
            [folder](Worker& worker) {
                const std::string log = (folder / "logs/link.log").string();
                if (worker.EnableLogging(log.c_str()) == EB_ERR_SUCCESS) return true;
                std::cerr << LinkLogRefusal(log, worker.LinkLogOpenError()) << '\n';
                return false;
            });
    };
    log.writableFolders = {"logs"};
    log.unwatchedFiles = {"logs/link.log"};
    log.check = [](const SweepState&, const SweepState&, const SweepState& now) {
        return StartsWith(now, "logs/link.log", kEarlier) ? std::string()
                                                          : "the link log lost its earlier lines";
    };
    log.sameAsAfter = [](const SweepState& after, const SweepState& now) {
        const auto grown = now.files.find("logs/link.log");
        return after.library == now.library && grown != now.files.end() &&
               grown->second.size() > kEarlier.size();
    };
    operations.push_back(log);

    for (SweptOperation& operation : operations) operation.nextStart = NextStart;
    return operations;
}

}  // namespace sweeps
