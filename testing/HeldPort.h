#pragma once

// A serial port held by another program: a pseudo-terminal whose device another process (the
// port_holder program, a child of the test) has open and locked, as a modem manager probing a new
// adapter or a second copy of the link would.

#include <sys/types.h>

#include <memory>
#include <string>

#include "testing/ChildProcess.h"

namespace lumotest {

class HeldPort {
public:
    enum class Hold { Lock, Exclusive };

    // Throws std::runtime_error when the terminal cannot be made or the holder does not hold it.
    explicit HeldPort(Hold hold);
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    const std::string& DevicePath() const { return devicePath_; }
    pid_t HolderPid() const { return holder_->Pid(); }
    // How the user is told of the holder: its program name and process id.
    std::string HolderText() const;

private:
    int master_ = -1;
    std::string devicePath_;
    std::unique_ptr<ChildProcess> holder_;
};

}  // namespace lumotest
