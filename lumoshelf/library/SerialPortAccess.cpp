/*
 * Builds the message for a serial port that cannot be opened. When access is denied, it names the
 * owning group; when the port is busy, it names the programs holding it. The overload without an
 * error probes the port with access() and hands the errno to the other overload. A port that is
 * accessible goes straight to the search for holders.
 */
#include "library/SerialPortAccess.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "library/PortHolders.h"
#include "library/Translation.h"

namespace {

using lumo::Fill;
using lumo::Tr;

std::string PermissionAdvice(const std::string& devicePath) {
    struct stat info {};
    // When stat or the group lookup fails, the advice falls back to asking the administrator.
    const group* owner = ::stat(devicePath.c_str(), &info) == 0 ? ::getgrgid(info.st_gid) : nullptr;
    if (owner == nullptr)
        return Fill(Tr("You may not use the serial port %1. Ask the administrator of this "
                       "computer to give you access to it."),
                    {devicePath});
    return Fill(Tr("You may not use the serial port %1: it belongs to the group \"%2\", and you "
                   "are not in that group. Add yourself to it with\n\n    sudo usermod -aG %2 "
                   "$USER\n\nthen log out and in again."),
                {devicePath, owner->gr_name});
}

// "a", "a and b", "a, b and c".
std::string ListOf(const std::vector<PortHolder>& holders) {
    std::string list = holders.empty() ? "" : DescribePortHolder(holders.front());
    // Example with three holders: "a", then "a, b", then "a, b and c"; only the last addition uses
    // "and".
    for (size_t i = 1; i < holders.size(); ++i) {
        // TRANSLATORS: %1 is a list of programs, %2 one more program that is added to it.
        list = Fill(i + 1 == holders.size() ? Tr("%1 and %2") : Tr("%1, %2"),
                    {list, DescribePortHolder(holders[i])});
    }
    return list;
}

std::string HolderAdvice(const std::string& devicePath, const std::filesystem::path& procRoot) {
    const std::vector<PortHolder> holders = FindPortHolders(devicePath, procRoot);
    if (holders.empty()) return {};
    // TrN picks singular or plural by the number of holders; with no holders there is no advice at
    // all.
    return Fill(lumo::TrN("The serial port %1 is in use by %2. Close that program, or wait until "
                          "it lets the port go, then try again.",
                          "The serial port %1 is in use by %2. Close those programs, or wait "
                          "until they let the port go, then try again.",
                          holders.size()),
                {devicePath, ListOf(holders)});
}

}  // namespace

std::string SerialPortAccessAdvice(const std::string& devicePath,
                                   const std::filesystem::path& procRoot) {
    // errno is read straight after access fails, before any other call can change it.
    if (::access(devicePath.c_str(), R_OK | W_OK) != 0)
        return SerialPortAccessAdvice(devicePath, errno, procRoot);
    return HolderAdvice(devicePath, procRoot);
}

std::string SerialPortAccessAdvice(const std::string& devicePath, int error,
                                   const std::filesystem::path& procRoot) {
    if (error == EACCES || error == EPERM) return PermissionAdvice(devicePath);
    if (error == EBUSY) return HolderAdvice(devicePath, procRoot);
    return {};
}
