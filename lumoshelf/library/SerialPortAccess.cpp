#include "library/SerialPortAccess.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "library/PortHolders.h"

namespace {

std::string PermissionAdvice(const std::string& devicePath) {
    struct stat info {};
    const group* owner = ::stat(devicePath.c_str(), &info) == 0 ? ::getgrgid(info.st_gid) : nullptr;
    if (owner == nullptr)
        return "You may not use the serial port " + devicePath +
               ". Ask the administrator of this computer to give you access to it.";
    const std::string name = owner->gr_name;
    return "You may not use the serial port " + devicePath + ": it belongs to the group \"" + name +
           "\", and you are not in that group. Add yourself to it with\n\n    sudo usermod -aG " +
           name + " $USER\n\nthen log out and in again.";
}

// "a", "a and b", "a, b and c".
std::string ListOf(const std::vector<PortHolder>& holders) {
    std::string list;
    for (size_t i = 0; i < holders.size(); ++i) {
        if (i > 0) list += i + 1 == holders.size() ? " and " : ", ";
        list += DescribePortHolder(holders[i]);
    }
    return list;
}

std::string HolderAdvice(const std::string& devicePath, const std::filesystem::path& procRoot) {
    const std::vector<PortHolder> holders = FindPortHolders(devicePath, procRoot);
    if (holders.empty()) return {};
    const bool one = holders.size() == 1;
    return "The serial port " + devicePath + " is in use by " + ListOf(holders) + ". Close " +
           (one ? "that program, or wait until it lets"
                : "those programs, or wait until they let") +
           " the port go, then try again.";
}

}  // namespace

std::string SerialPortAccessAdvice(const std::string& devicePath,
                                   const std::filesystem::path& procRoot) {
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
