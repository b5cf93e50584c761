#include "library/SerialPortAccess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "library/PortHolders.h"
#include "testing/HeldPort.h"
#include "testing/TempFolderTest.h"

namespace fs = std::filesystem;

namespace {

// A /proc of its own: process folders with a name and links for their open files.
class FakeProcTest : public lumotest::TempFolderTest {
protected:
    void SetUp() override {
        fs::create_directories(dir / "proc");
        // The paths are made canonical so the fd links point at the same names the code resolves.
        device = fs::canonical(Write("ttyUSB0", ""));
        other = fs::canonical(Write("other", ""));
        fs::create_directories(dir / "serial/by-id");
        // A by-id style link to the device, used to check that a stable name stands for its
        // device.
        fs::create_symlink(device, dir / "serial/by-id/usb-FTDI_FT232R-if00-port0");
    }
    void Process(const std::string& pid, const std::string& comm,
                 const std::vector<std::string>& open) {
        const fs::path process = dir / "proc" / pid;
        fs::create_directories(process / "fd");
        // An empty comm leaves the file out, giving a process with no name.
        if (!comm.empty()) Write("proc/" + pid + "/comm", comm);
        // Each fd number is a symbolic link to an open path, laid out as Linux shows them under
        // /proc/<pid>/fd.
        for (size_t fd = 0; fd < open.size(); ++fd)
            fs::create_symlink(open[fd], process / "fd" / std::to_string(fd));
    }
    std::vector<std::pair<int, std::string>> Holders(const std::string& path) const {
        std::vector<std::pair<int, std::string>> found;
        for (const PortHolder& holder : FindPortHolders(path, dir / "proc"))
            found.emplace_back(holder.pid, holder.program);
        return found;
    }

    std::string device;
    std::string other;
};

TEST_F(FakeProcTest, NamesEveryOtherProcessWithThePortOpenInProcessIdOrder) {
    // 812 holds the device twice but must be listed once.
    Process("812", "ModemManager\n", {"/dev/null", device, device});
    Process("77", "", {device});                   // no name to show
    // The escape byte must come out as ?, keeping control characters out of the message.
    Process("900", "mini\x1b[2Jcom\n", {device});  // a name that is not plain text
    Process("1234", "cat\n", {other, "pipe:[4242]", "socket:[17]"});
    // Both the own-pid folder and "self" must be left out.
    Process(std::to_string(getpid()), "us\n", {device});  // this process itself
    Process("self", "us\n", {device});
    Process("31", "gone\n", {});
    fs::remove(dir / "proc/31/fd");  // ended while the folder was read
    fs::create_directories(dir / "proc/55");
    // Here fd is a plain file that cannot be listed, so process 55 is skipped despite its name.
    Write("proc/55/fd", "");  // a folder that cannot be listed
    Write("proc/55/comm", "hidden\n");

    // Sorted numerically, 77 before 812 before 900, with an empty program name for 77.
    const std::vector<std::pair<int, std::string>> expected = {
        {77, ""}, {812, "ModemManager"}, {900, "mini?[2Jcom"}};
    EXPECT_EQ(Holders(device), expected);
    // The stable name stands for the device it points to.
    EXPECT_EQ(Holders((dir / "serial/by-id/usb-FTDI_FT232R-if00-port0").string()), expected);
    // The pipe and socket entries of 1234 match nothing and do not stop the scan.
    EXPECT_EQ(Holders(other).size(), 1u);
    EXPECT_TRUE(Holders(dir / "missing").empty());
    // A proc folder that does not exist gives no holders rather than an error.
    EXPECT_TRUE(FindPortHolders(device, dir / "no-proc").empty());

    // A holder without a name is shown by number alone, and several holders get the plural
    // wording.
    EXPECT_EQ(SerialPortAccessAdvice(device, EBUSY, dir / "proc"),
              "The serial port " + device +
                  " is in use by process 77, ModemManager (process 812) and mini?[2Jcom (process "
                  "900). Close those programs, or wait until they let the port go, then try "
                  "again.");
    // Any error other than EBUSY, here ENOENT, gets no advice even though the port is held.
    EXPECT_EQ(SerialPortAccessAdvice(device, ENOENT, dir / "proc"), "");
    EXPECT_EQ(SerialPortAccessAdvice(other, EBUSY, dir / "proc"),
              "The serial port " + other +
                  " is in use by cat (process 1234). Close that program, or wait until it "
                  "lets the port go, then try again.");
}

TEST_F(FakeProcTest, AFreePortHasNoAdvice) {
    Process("812", "ModemManager\n", {"/dev/null"});
    EXPECT_EQ(SerialPortAccessAdvice(device, dir / "proc"), "");
    EXPECT_EQ(SerialPortAccessAdvice(device, EBUSY, dir / "proc"), "");
}

// A real port held by a child of the test, in both ways a port is held on Linux.
TEST(HeldPortTest, TheProgramHoldingThePortIsNamed) {
    // Both ways of holding a port are tried, each with a fresh child process.
    for (const auto hold : {lumotest::HeldPort::Hold::Lock, lumotest::HeldPort::Hold::Exclusive}) {
        const lumotest::HeldPort port(hold);
        SCOPED_TRACE(port.HolderText());
        const std::vector<PortHolder> holders = FindPortHolders(port.DevicePath());
        ASSERT_EQ(holders.size(), 1u);
        EXPECT_EQ(holders[0].pid, port.HolderPid());
        EXPECT_EQ(holders[0].program, "port_holder");
        // Advice with no error given and advice for EBUSY must both name the holder.
        for (const std::string& advice : {SerialPortAccessAdvice(port.DevicePath()),
                                          SerialPortAccessAdvice(port.DevicePath(), EBUSY)}) {
            EXPECT_NE(advice.find("The serial port " + port.DevicePath() + " is in use by " +
                                  port.HolderText() + "."),
                      std::string::npos)
                << advice;
        }
    }
}

}  // namespace
