/*
 * Lists the machine's serial devices for the dialog and fits that list to the six named ports and
 * the stored setting. Ports are deduplicated by the device their name resolves to, so an adapter
 * reached through serial/by-id and through its ttyUSB name appears once, under the stable name.
 */
#include "settings/SerialPortList.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>

#include "settings/PortProbe.h"

namespace fs = std::filesystem;

namespace lumo {
namespace {

// The device a name stands for, links followed; the name itself when it leads nowhere.
std::string DeviceOf(const fs::path& path) {
    std::error_code error;
    // canonical fails for a dangling link or a missing file, and the raw name is then compared as
    // it stands.
    const fs::path device = fs::canonical(path, error);
    return error ? path.string() : device.string();
}

// "ttyUSB10" after "ttyUSB2".
bool NumberOrder(const std::string& a, const std::string& b) {
    // Gives the index where the trailing digit run starts; for an all-digit name, find_last_not_of
    // returns npos, and npos + 1 wraps to 0.
    const auto digits = [](const std::string& name) {
        return name.find_last_not_of("0123456789") + 1;
    };
    const std::size_t aCut = digits(a), bCut = digits(b);
    if (a.compare(0, aCut, b, 0, bCut) != 0) return a < b;
    // With the same stem, the shorter digit run sorts first and equal lengths compare as text,
    // which orders the numbers by value as long as none has a leading zero.
    if (a.size() - aCut != b.size() - bCut) return a.size() - aCut < b.size() - bCut;
    return a < b;
}

std::vector<std::string> NamesIn(const fs::path& folder, const std::regex& pattern) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (std::regex_match(name, pattern)) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NumberOrder);
    return names;
}

bool HasUart(const std::string& path) {
    std::string ignored;
    return ProbeSerialPort(path, ignored) != kPortAbsent;
}

}  // namespace

std::string AdapterName(const std::string& byIdName) {
    // Strips a leading bus prefix and a trailing interface-and-port suffix, then turns underscores
    // into spaces.
    static const std::regex kDecoration(R"(^(usb|pci|platform)-|-if[0-9]+(-port[0-9]+)?$)");
    std::string name = std::regex_replace(byIdName, kDecoration, "");
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

std::vector<DetectedPort> ListSerialPorts(const fs::path& root,
                                          const std::function<bool(const std::string&)>& hasUart) {
    std::vector<DetectedPort> ports;
    std::set<std::string> devices;
    const fs::path byId = root / "serial/by-id";
    for (const std::string& name : NamesIn(byId, std::regex(".+"))) {
        const fs::path path = byId / name;
        // When two by-id names lead to one device, only the first in number order is kept.
        if (!devices.insert(DeviceOf(path)).second) continue;
        ports.push_back({path.string(), AdapterName(name) + " (" + path.string() + ")"});
    }
    for (const char* pattern : {R"(ttyUSB[0-9]+)", R"(ttyACM[0-9]+)", R"(ttyS[0-9]+)"}) {
        // Index 3 is 'U' or 'A' in the USB patterns and 'S' only in ttyS, so only onboard ports go
        // through hasUart.
        const bool onboard = pattern[3] == 'S';
        for (const std::string& name : NamesIn(root, std::regex(pattern))) {
            const fs::path path = root / name;
            if (devices.count(DeviceOf(path)) || (onboard && !hasUart(path.string()))) continue;
            devices.insert(DeviceOf(path));
            ports.push_back({path.string(), path.string()});
        }
    }
    return ports;
}

std::vector<DetectedPort> ListSerialPorts() { return ListSerialPorts("/dev", HasUart); }

std::vector<DetectedPort> PortsBesides(const std::vector<DetectedPort>& detected,
                                       const std::vector<std::string>& namedDevices) {
    std::set<std::string> named;
    for (const std::string& device : namedDevices) named.insert(DeviceOf(device));
    std::vector<DetectedPort> besides;
    for (const DetectedPort& port : detected) {
        const bool stableName = port.path.find("/serial/by-id/") != std::string::npos;
        // A stable name stays even when a named port resolves to the same device; a plain name is
        // dropped in that case.
        if (stableName || !named.count(DeviceOf(port.path))) besides.push_back(port);
    }
    return besides;
}

std::vector<DetectedPort> WithStoredPort(std::vector<DetectedPort> besides,
                                         const std::vector<std::string>& namedDevices,
                                         const std::string& storedPort) {
    // A name without '/', such as "COM3", belongs to the table and needs no entry of its own.
    if (storedPort.find('/') == std::string::npos) return besides;
    const auto named = std::find(namedDevices.begin(), namedDevices.end(), storedPort);
    const auto offered =
        std::find_if(besides.begin(), besides.end(),
                     [&](const DetectedPort& port) { return port.path == storedPort; });
    // The match is by exact string, not by resolved device; the added entry uses the path as its
    // label.
    if (named == namedDevices.end() && offered == besides.end())
        besides.push_back({storedPort, storedPort});
    return besides;
}

}  // namespace lumo
