#pragma once

#include <filesystem>
#include <string>

// What to tell a user who cannot open the serial port at devicePath. When the system does not let
// them use it: the port, the group that owns it and the command that adds the user to that group
// (the program never asks for root itself). When other programs hold it: those programs and
// their process ids. Empty when neither applies. procRoot is where the processes are listed.
std::string SerialPortAccessAdvice(const std::string& devicePath,
                                   const std::filesystem::path& procRoot = "/proc");
// The same for an error that opening the port gave: EACCES and EPERM tell of the group, EBUSY of
// the programs holding the port; other errors have no advice.
std::string SerialPortAccessAdvice(const std::string& devicePath, int error,
                                   const std::filesystem::path& procRoot = "/proc");
