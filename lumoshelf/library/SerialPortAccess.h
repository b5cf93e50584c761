#pragma once

#include <string>

// What to tell a user whom the system does not let open the serial port at devicePath: the port,
// the group that owns it and the command that adds the user to that group. Empty when the port
// can be opened, or fails for another reason. The program never asks for root itself.
std::string SerialPortPermissionAdvice(const std::string& devicePath);
// The same for an error that opening the port gave; empty for errors other than EACCES and EPERM.
std::string SerialPortPermissionAdvice(const std::string& devicePath, int error);
