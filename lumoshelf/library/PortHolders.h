#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A program that has a serial port open.
struct PortHolder {
    int pid = 0;
    std::string program;  // its short name, as the system lists it; empty when unknown
};

// The other processes that have the device at devicePath open (a symbolic link such as a stable
// name under /dev/serial/by-id counts as the device it points to), in process id order, found by
// walking procRoot/<pid>/fd. Processes whose fd folder this user may not read (those of other
// users) are passed over; this process is never listed.
std::vector<PortHolder> FindPortHolders(const std::string& devicePath,
                                        const std::filesystem::path& procRoot = "/proc");

// "ModemManager (process 812)", and "process 812" for a program without a name.
std::string DescribePortHolder(const PortHolder& holder);
