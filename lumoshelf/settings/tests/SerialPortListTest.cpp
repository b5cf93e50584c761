/*
 * Checks how serial ports are found in a temporary folder laid out like a device folder, how
 * stable names become adapter names, and what advice is given when a port cannot be opened. The
 * fixture makes empty device files and one serial/by-id link. ListSerialPorts orders what it
 * finds, and PortsBesides drops the devices that the COM1 to COM6 paths already cover.
 */
#include "settings/SerialPortList.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "library/SerialPortAccess.h"
#include "testing/TempFolderTest.h"

namespace fs = std::filesystem;

namespace {

class SerialPortListTest : public lumotest::TempFolderTest {
protected:
    void SetUp() override {
        // tty, ttySX and console sit among the device names and do not appear in the list expected
        // below.
        for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0",
                                 "ttyS1", "ttyS2", "tty", "ttySX", "console"})
            Write(name, "");
        fs::create_directories(dir / "serial/by-id");
        // The link is relative, so it resolves to ttyUSB1 in the same temporary folder; that
        // device is then listed only under its stable name.
        fs::create_symlink("../../ttyUSB1",
                           dir / "serial/by-id/usb-FTDI_FT232R_USB_UART_A9M9DV3R-if00-port0");
    }
    std::string At(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(SerialPortListTest, StableNamesFirstThenTheDevicesInNumberOrder) {
    // The callback says yes only for ttyS1, and of the ttyS devices only ttyS1 is listed; the USB
    // and ACM devices are listed although the callback refuses them.
    const auto ports =
        lumo::ListSerialPorts(dir, [&](const std::string& path) { return path == At("ttyS1"); });
    std::vector<std::string> paths;
    for (const lumo::DetectedPort& port : ports) paths.push_back(port.path);
    const std::string byId = At("serial/by-id/usb-FTDI_FT232R_USB_UART_A9M9DV3R-if00-port0");
    // Numbers sort by value, so ttyUSB10 follows ttyUSB2; ttyUSB1 is absent because its stable
    // link stands first instead.
    EXPECT_EQ(paths, (std::vector<std::string>{byId, At("ttyUSB0"), At("ttyUSB2"), At("ttyUSB10"),
                                               At("ttyACM0"), At("ttyS1")}));
    // A stable name's label is its adapter name followed by its path in brackets; a plain device's
    // label is just its path.
    EXPECT_EQ(ports.front().label, "FTDI FT232R USB UART A9M9DV3R (" + byId + ")");
    EXPECT_EQ(ports.back().label, At("ttyS1"));

    // Beside COM1 to COM6, only what they do not stand for; a stable name always.
    const auto besides = lumo::PortsBesides(ports, {At("ttyS0"), At("ttyS1"), At("ttyUSB0"),
                                                    At("ttyUSB1"), At("ttyACM0"), At("ttyACM1")});
    paths.clear();
    for (const lumo::DetectedPort& port : besides) paths.push_back(port.path);
    // ttyUSB1 is among the given paths, yet its by-id link is kept.
    EXPECT_EQ(paths, (std::vector<std::string>{byId, At("ttyUSB2"), At("ttyUSB10")}));

    // A folder that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(
        lumo::ListSerialPorts(dir / "missing", [](const std::string&) { return true; }).empty());
}

TEST(SerialPortNames, AdapterNamesFromStableNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"usb-FTDI_FT232R_USB_UART_A9M9DV3R-if00-port0", "FTDI FT232R USB UART A9M9DV3R"},
        {"usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0",
         "Prolific Technology Inc. USB-Serial Controller"},
        {"usb-1a86_USB2.0-Serial-if00-port0", "1a86 USB2.0-Serial"},
        {"pci-Intel_Serial-if02", "Intel Serial"},
        {"plain", "plain"},
    };
    // The bus prefix and the interface and port suffixes are dropped and underscores become
    // spaces; a name without these parts comes back unchanged.
    for (const auto& [name, adapter] : cases) EXPECT_EQ(lumo::AdapterName(name), adapter) << name;
}

// A port of mode 0600 that belongs to another group: the message names the port, the group and
// the command that lets the user in.
TEST_F(SerialPortListTest, APortThatIsNotOursToOpenSaysHowToGetAccess) {
    // When the group is absent or chown is refused, the test is skipped instead of failing.
    const group* dialout = getgrnam("dialout");
    if (dialout == nullptr) GTEST_SKIP() << "no group dialout on this machine";
    const std::string port = At("ttyUSB0");
    ASSERT_EQ(::chmod(port.c_str(), 0600), 0);
    if (::chown(port.c_str(), static_cast<uid_t>(-1), dialout->gr_gid) != 0)
        GTEST_SKIP() << "the port cannot be given to the group dialout here";
    const std::string advice = SerialPortAccessAdvice(port, EACCES);
    EXPECT_NE(advice.find(port), std::string::npos) << advice;
    EXPECT_NE(advice.find("\"dialout\""), std::string::npos) << advice;
    EXPECT_NE(advice.find("sudo usermod -aG dialout $USER"), std::string::npos) << advice;
    EXPECT_NE(advice.find("log out and in again"), std::string::npos) << advice;
    // Only a permission error gets advice; a missing or busy port gets an empty string.
    EXPECT_EQ(SerialPortAccessAdvice(port, ENOENT), "");
    EXPECT_EQ(SerialPortAccessAdvice(port, EBUSY), "");
}

}  // namespace
