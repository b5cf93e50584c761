#include "library/SerialPortAccess.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::string SerialPortPermissionAdvice(const std::string& devicePath) {
    if (::access(devicePath.c_str(), R_OK | W_OK) == 0) return {};
    return SerialPortPermissionAdvice(devicePath, errno);
}

std::string SerialPortPermissionAdvice(const std::string& devicePath, int error) {
    if (error != EACCES && error != EPERM) return {};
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
