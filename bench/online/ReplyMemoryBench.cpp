// Reading hostile replies: the peak resident size of a process that reads a reply of nearly
// 64 MiB, received from lumoserver over the loopback and handled as the window handles it, and
// read from a file as "lumoctl yarf show" reads it, for three shapes of reply: a line of "|",
// one huge field, and many small rows. Each must stay under three times the reply. The reading
// runs in a process of its own (this program again), so that making the reply does not count.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "library/FileUtil.h"
#include "library/SettingsStore.h"
#include "online/OnlineEvents.h"
#include "online/ServerRequest.h"
#include "online/ServerSettings.h"
#include "online/YarfInMessage.h"
#include "testing/ChildProcess.h"
#include "testing/TempFolder.h"

namespace {

// Room for the reply's headers within the limit of 64 MiB.
constexpr std::size_t kReplySize = CLXServerRequest::kReplyLimit - 4096;
constexpr double kTargetRatio = 3;

// Lets the reply be handled in full and says nothing.
class QuietEvents : public COnlineEvents {
public:
    void ShowMessage(const std::string&) override {}
    void ShowError(const std::string&, const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        failed = true;
    }
    void StatusText(const std::string&) override {}
    void OnlineBegin() override {}
    void OnlineEnd() override {}
    void DownloadProgress(std::uint64_t) override {}
    void UpdateCount(int) override {}
    void UpdateFile(const std::string&) override {}
    void AddTitle(const std::string&) override {}
    void OpenUrl(const std::string&) override {}
    bool failed = false;
};

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The reading process: one request to the server in the settings, or one file read.
int Receive(const std::string& settingsPath) {
    CLXSettingsStore settings(settingsPath);
    QuietEvents events;
    CLXServerRequest request(settings, events, nullptr);
    request.Send("begin_message|ping\n");
    request.Wait();
    std::printf("%ld\n", PeakKiB());
    return events.failed ? 1 : 0;
}

int ReadFile(const std::string& path) {
    const auto bytes = lumo::ReadWholeFile(path, CLXServerRequest::kReplyLimit);
    if (!bytes) return 1;
    CYarfInMessage message;
    message.Parse(bytes->data(), bytes->size());
    std::printf("%ld\n", PeakKiB());
    return 0;
}

std::string Reply(const char* shape) {
    std::string reply;
    reply.reserve(kReplySize);
    if (std::strcmp(shape, "bars") == 0) {
        reply.assign(kReplySize - 1, '|');
    } else if (std::strcmp(shape, "field") == 0) {
        reply = "begin_message|x\ns|huge|8s|";
        reply.append(kReplySize - reply.size() - 1, 'v');
    } else {
        reply = "begin_message|x\nbegin_table|t\ntypes|8s|8s\n";
        const std::string row = "r|ab|c\n", end = "end_table\n";
        while (reply.size() + row.size() + end.size() < kReplySize) reply += row;
        reply += end;
        reply.append(kReplySize - reply.size() - 1, '\n');
    }
    reply += '\n';
    return reply;
}

std::string Self() {
    char self[4096] = {};
    return readlink("/proc/self/exe", self, sizeof self - 1) > 0 ? self : "";
}

// The peak of a reading process in KiB; 0 when it failed.
long Measure(const std::string& how, const std::string& argument) {
    const lumotest::CommandRun run =
        lumotest::RunCommand("'" + Self() + "' " + how + " '" + argument + "'");
    long peak = 0;
    if (run.exitCode != 0 || std::sscanf(run.output.c_str(), "%ld", &peak) != 1) {
        std::fprintf(stderr, "the reading process failed:\n%s", run.output.c_str());
        return 0;
    }
    return peak;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--receive") == 0) return Receive(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return ReadFile(argv[2]);

    lumotest::TempFolder folder;
    std::filesystem::create_directories(folder.Path() / "packages");
    const std::string settingsPath = (folder.Path() / "settings.ini").string();
    std::printf("reading hostile replies of %.1f MiB: peak resident size of the reading process\n",
                static_cast<double>(kReplySize) / (1 << 20));
    bool met = true;
    const struct {
        const char* shape;
        const char* what;
    } shapes[] = {
        {"bars", "a line of \"|\""}, {"field", "one huge field"}, {"rows", "many small rows"}};
    for (const auto& [shape, what] : shapes) {
        const std::string path = (folder.Path() / (std::string(shape) + ".yarf")).string();
        lumotest::WriteFile(path, Reply(shape));
        lumotest::ChildProcess server({LUMOSERVER_PATH, "--packages",
                                       (folder.Path() / "packages").string(), "--reply", path});
        const std::string first = server.ReadLine();
        CLXSettingsStore settings(settingsPath);
        if (!StoreServerUrl(settings, first.substr(first.rfind(' ') + 1))) return 2;
        for (const auto& [how, argument, where] :
             {std::tuple{"--receive", settingsPath, "from lumoserver"},
              std::tuple{"--read", path, "from a file"}}) {
            const long peak = Measure(how, argument);
            const double ratio = static_cast<double>(peak) * 1024 / static_cast<double>(kReplySize);
            met = met && peak > 0 && ratio < kTargetRatio;
            std::printf("  %-16s %-16s %7.1f MiB, %.2f x the reply (target < %.0f x)\n", what,
                        where, static_cast<double>(peak) / 1024, ratio, kTargetRatio);
        }
    }
    return met ? 0 : 1;
}
