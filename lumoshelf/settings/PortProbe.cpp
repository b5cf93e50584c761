/*
 * Tells whether a serial device path can be used. Opening it sorts failures by errno; an opened
 * port is then checked for a missing UART and for a lock held elsewhere, and closed again.
 * PortProbeText turns the resulting code into the status text the search shows.
 */
#include "settings/PortProbe.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "library/Translation.h"

namespace lumo {
namespace {

// A device that does not exist or does not answer counts as absent, a refused or locked open
// counts as in use, and any other errno is unknown.
PortProbeCode CodeForOpenError(int error) {
    switch (error) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case EIO:
            return kPortAbsent;
        case EACCES:
        case EPERM:
        case EBUSY:
        case EWOULDBLOCK:
            return kPortInUse;
        default:
            return kPortUnknown;
    }
}

// A serial driver's port without a UART reports the type "unknown".
bool HasNoUart(int fd) {
    serial_struct info{};
    return ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN;
}

}  // namespace

PortProbeCode ProbeSerialPort(const std::string& devicePath, std::string& errorText) {
    // O_NONBLOCK keeps the open from waiting on the modem lines, and O_NOCTTY keeps the port from
    // becoming the controlling terminal.
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        const PortProbeCode code = CodeForOpenError(error);
        // Only an unclassified error fills errorText, which the search shows as its message line.
        if (code == kPortUnknown) errorText = std::strerror(error);
        return code;
    }
    PortProbeCode code = kPortPresent;
    if (HasNoUart(fd)) {
        code = kPortAbsent;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        code = kPortInUse;
    }
    ::close(fd);
    return code;
}

const char* PortProbeText(PortProbeCode code) {
    switch (code) {
        case kPortAbsent:
            return Tr("Port Absent");
        case kPortPresent:
            return Tr("Port Present");
        case kPortInUse:
            return Tr("Port Present, Other Device Attached");
        case kPortUnknown:
            break;
    }
    return Tr("Unknown");
}

}  // namespace lumo
