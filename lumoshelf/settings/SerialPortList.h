#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lumo {

// A serial port found on the machine, beside the six named ones.
struct DetectedPort {
    std::string path;   // as it is stored and opened: "/dev/serial/by-id/usb-..." or "/dev/ttyUSB0"
    std::string label;  // as the dialog shows it
};

// The serial ports below root (the machine's "/dev"): the stable names of USB adapters in
// serial/by-id first, each shown with its adapter's name, then ttyUSB*, ttyACM* and the ttyS*
// for which hasUart is true, in number order. A device that a stable name stands for is listed
// under that name only.
std::vector<DetectedPort> ListSerialPorts(const std::filesystem::path& root,
                                          const std::function<bool(const std::string&)>& hasUart);
std::vector<DetectedPort> ListSerialPorts();

// The detected ports that the six named ones do not already stand for: a stable name stays,
// since it finds the same cradle in any USB socket.
std::vector<DetectedPort> PortsBesides(const std::vector<DetectedPort>& detected,
                                       const std::vector<std::string>& namedDevices);
// The ports beside the six named ones, and the stored port when it is a path that none of them
// is (a pseudo-terminal, or a cradle's device that is gone for now): it is offered too, so that
// the dialog shows it ticked and OK keeps it.
std::vector<DetectedPort> WithStoredPort(std::vector<DetectedPort> besides,
                                         const std::vector<std::string>& namedDevices,
                                         const std::string& storedPort);

// "usb-FTDI_FT232R_USB_UART_A9M9DV3R-if00-port0" as "FTDI FT232R USB UART A9M9DV3R".
std::string AdapterName(const std::string& byIdName);

}  // namespace lumo
