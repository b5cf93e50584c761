#pragma once

#include <string>

#include "lumolink/LumoConnect.h"

class CLXSettingsStore;

namespace lumo {

// Where the reader is and how fast it may talk.
struct ReaderPort {
    std::string name;    // as given or stored: "COM1".."COM6" or a path; empty when none is set
    std::string device;  // the device path it stands for
    BAUD_BITS_MASK speeds = BAUD_BITS_ALL;
};

// The port (null: "DataComm"/"ComPort") resolved to its device, and the speeds (0:
// "DataComm"/"Baud") limited to those the link knows; all of them when none is left.
ReaderPort ReaderPortFromSettings(const CLXSettingsStore& settings, const char* port,
                                  unsigned speedMask);

}  // namespace lumo
