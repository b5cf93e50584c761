/*
 * Builds a pseudo-terminal whose slave device is held by a port_holder child, started on the
 * device path. The master end stays open for the object's life.
 */
#include "testing/HeldPort.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

namespace lumotest {

HeldPort::HeldPort(Hold hold) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[256];
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
        if (master_ >= 0) ::close(master_);
        throw std::runtime_error("cannot make a pseudo-terminal");
    }
    devicePath_ = name;
    holder_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        PORT_HOLDER_PATH, devicePath_, hold == Hold::Lock ? "lock" : "exclusive"});
    // The holder must answer "holding" first; any other line means it failed. Because a throwing
    // constructor runs no destructor, both resources are released here by hand.
    if (holder_->ReadLine() != "holding") {
        holder_.reset();
        ::close(master_);
        throw std::runtime_error("port_holder does not hold " + devicePath_);
    }
}

HeldPort::~HeldPort() {
    // The holder is dropped first, while the master is still open.
    holder_.reset();
    ::close(master_);
}

std::string HeldPort::HolderText() const {
    return "port_holder (process " + std::to_string(HolderPid()) + ")";
}

}  // namespace lumotest
