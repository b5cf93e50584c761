// Receiving reader software from lumoserver over the loopback: a 32 MiB package is received,
// read as a yarf reply and saved, and the receiving process's speed and peak memory are printed
// against their targets. The receiving runs in a process of its own (this program again, with
// --receive), so that making the package does not count towards its memory.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "library/SettingsStore.h"
#include "lumowriter/ReaderSoftware.h"
#include "online/OnlineEvents.h"
#include "online/ServerRequest.h"
#include "online/ServerSettings.h"
#include "online/YarfOutMessage.h"
#include "testing/ChildProcess.h"
#include "testing/TempFolder.h"

namespace {

// The package is exactly 33,554,432 bytes. Receive fails unless the saved file has this size.
constexpr std::size_t kPackageSize = 32 * 1024 * 1024;
// The speed target is in decimal megabytes per second. The memory target compares peak resident
// size with the package size.
constexpr double kTargetMBps = 100;
constexpr double kTargetMemoryRatio = 3;

// Waits for the saved file and keeps its path.
class WaitingEvents : public COnlineEvents {
public:
    void ShowMessage(const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    void ShowError(const std::string&, const std::string& text) override { End(text); }
    void StatusText(const std::string&) override {}
    void OnlineBegin() override {}
    void OnlineEnd() override {}
    void DownloadProgress(std::uint64_t) override {}
    void UpdateCount(int) override {}
    // An error or a page to open also ends the wait. It leaves a result that is not the saved
    // file, so Receive's size check fails.
    void UpdateFile(const std::string& path) override { End(path); }
    void AddTitle(const std::string&) override {}
    void OpenUrl(const std::string& url) override { End("page " + url); }

    std::string Wait() {
        std::unique_lock lock(mutex_);
        // The predicate handles both spurious wakeups and an End that ran before Wait started.
        ended_.wait(lock, [this] { return !result_.empty(); });
        return result_;
    }

private:
    void End(const std::string& result) {
        std::lock_guard lock(mutex_);
        result_ = result;
        ended_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable ended_;
    std::string result_;
};

// The receiving process: one update request to the server in the settings.
int Receive(const std::string& settingsPath) {
    CLXSettingsStore settings(settingsPath);
    WaitingEvents events;
    CLXServerRequest request(settings, events, nullptr);
    CYarfOutMessage message;
    // A software_update message asking for one update; Detach hands its text to Send.
    message.BeginMessage("software_update");
    message.AddScalar("count", "1");
    message.EndMessage();
    const auto start = std::chrono::steady_clock::now();
    request.Send(message.Detach());
    // The clock stops when the file is saved, before request.Wait lets the request finish.
    const std::string saved = events.Wait();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    request.Wait();
    std::error_code error;
    const auto size = std::filesystem::file_size(saved, error);
    // The saved file is removed after its size is read, so the temporary folder does not keep 32
    // MiB.
    std::filesystem::remove(saved, error);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in KiB on Linux. The three values go on one line for the parent's sscanf.
    std::printf("%.6f %llu %ld\n", seconds, static_cast<unsigned long long>(size), usage.ru_maxrss);
    return size == kPackageSize ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--receive") == 0) return Receive(argv[2]);

    lumotest::TempFolder folder;
    std::filesystem::create_directories(folder.Path() / "packages");
    {
        std::string image(kPackageSize - 1024, '\0');
        // The bytes come from each position, so every run makes the same package.
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<char>(i * 131 + i / 7);
        std::string package, error;
        lumowriter::PackReaderSoftware({{"kernel", lumowriter::SystemImage(image, 1)}},
                                       "009.000-RM-900-R", package, error);
        package.resize(kPackageSize, '\0');  // padding past the table's parts: exactly 32 MiB
        lumotest::WriteFile(folder / "packages/big.lx", package);
    }
    lumotest::ChildProcess server(
        {LUMOSERVER_PATH, "--packages", (folder.Path() / "packages").string()});
    // The server's first line ends with its URL after the last space, and the receiving process
    // reads it from the settings.
    const std::string first = server.ReadLine();
    CLXSettingsStore settings(folder / "settings.ini");
    if (!StoreServerUrl(settings, first.substr(first.rfind(' ') + 1))) return 2;

    char self[4096] = {};
    // readlink does not terminate what it writes, so one byte is held back for the zero the buffer
    // was cleared to.
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 2;
    // Single quotes keep the shell from splitting paths that contain spaces.
    const lumotest::CommandRun run = lumotest::RunCommand(
        std::string("'") + self + "' --receive '" + (folder / "settings.ini") + "'");
    double seconds = 0;
    unsigned long long size = 0;
    long peakKiB = 0;
    if (run.exitCode != 0 ||
        std::sscanf(run.output.c_str(), "%lf %llu %ld", &seconds, &size, &peakKiB) != 3) {
        std::fprintf(stderr, "the receiving process failed:\n%s", run.output.c_str());
        return 1;
    }
    // For example, 33,554,432 bytes in 0.25 s give 134 MB/s, and a peak of 65,536 KiB gives a
    // ratio of 2.0.
    const double mbps = static_cast<double>(size) / 1e6 / seconds;
    const double ratio = static_cast<double>(peakKiB) * 1024 / static_cast<double>(kPackageSize);
    std::printf("online receive: a %zu MiB package from lumoserver over the loopback\n",
                kPackageSize >> 20);
    std::printf("  received, read and saved in %.3f s: %.0f MB/s (target >= %.0f MB/s)\n", seconds,
                mbps, kTargetMBps);
    std::printf(
        "  peak resident size of the receiving process: %.1f MiB, %.2f x the package "
        "(target < %.0f x)\n",
        static_cast<double>(peakKiB) / 1024, ratio, kTargetMemoryRatio);
    return mbps >= kTargetMBps && ratio < kTargetMemoryRatio ? 0 : 1;
}
