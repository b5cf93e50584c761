#include "transfers/ReaderPort.h"

#include <cstdint>

#include "library/SerialPortName.h"
#include "library/SettingsStore.h"

namespace lumo {

// Builds a ReaderPort from an explicit port and speed mask, falling back to the stored "DataComm"
// settings for whichever of the two is not given.
ReaderPort ReaderPortFromSettings(const CLXSettingsStore& settings, const char* port,
                                  unsigned speedMask) {
    ReaderPort reader;
    reader.name = port != nullptr ? std::string(port) : settings.StringOr("DataComm", "ComPort");
    reader.device = ResolveSerialPortName(reader.name, settings);
    std::uint32_t speeds = speedMask;
    if (speeds == 0) settings.ReadNumber("DataComm", "Baud", speeds);
    // Unknown speed bits are dropped; if no known bit remains, the default of every speed stays in
    // place.
    if ((speeds & BAUD_BITS_ALL) != 0)
        reader.speeds = static_cast<BAUD_BITS_MASK>(speeds & BAUD_BITS_ALL);
    return reader;
}

}  // namespace lumo
