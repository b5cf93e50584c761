#include "library/PortHolders.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Longer than any name the kernel keeps for a process.
constexpr std::streamsize kProgramNameLimit = 64;

std::optional<int> ProcessId(const fs::path& entry) {
    const std::string name = entry.filename().string();
    int pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
    return pid;
}

// A process may name itself anything; what is not plain printable text is not shown as it is.
std::string ProgramName(const fs::path& processFolder) {
    std::ifstream comm(processFolder / "comm", std::ios::binary);
    std::string name(kProgramNameLimit, '\0');
    comm.read(name.data(), kProgramNameLimit);
    name.resize(static_cast<size_t>(comm.gcount()));
    name = name.substr(0, name.find('\n'));
    for (char& c : name) {
        if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
    }
    return name;
}

bool HasOpen(const fs::path& processFolder, const fs::path& device) {
    std::error_code error;
    for (fs::directory_iterator fd(processFolder / "fd", error), end; !error && fd != end;
         fd.increment(error)) {
        // The link's text names what is open; following it could hang on a file of a
        // server that no longer answers.
        std::error_code unreadable;
        if (fs::read_symlink(fd->path(), unreadable) == device && !unreadable) return true;
    }
    return false;
}

}  // namespace

std::vector<PortHolder> FindPortHolders(const std::string& devicePath, const fs::path& procRoot) {
    std::error_code error;
    const fs::path device = fs::canonical(devicePath, error);
    if (error) return {};
    std::vector<PortHolder> holders;
    const int self = static_cast<int>(getpid());
    for (fs::directory_iterator process(procRoot, error), end; !error && process != end;
         process.increment(error)) {
        const std::optional<int> pid = ProcessId(process->path());
        if (!pid || *pid == self || !HasOpen(process->path(), device)) continue;
        holders.push_back({*pid, ProgramName(process->path())});
    }
    std::sort(holders.begin(), holders.end(),
              [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return holders;
}

std::string DescribePortHolder(const PortHolder& holder) {
    const std::string process = "process " + std::to_string(holder.pid);
    return holder.program.empty() ? process : holder.program + " (" + process + ")";
}
