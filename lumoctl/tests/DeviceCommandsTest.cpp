// lumoctl's device commands against lumosim on a pseudo-terminal.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "testing/ChildProcess.h"
#include "testing/HeldPort.h"
#include "testing/TempFolderTest.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawn so the simulator gets this process's environment.
extern char** environ;

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Runs each test against a fresh lumosim whose flash is dir/flash and whose link is the
// pseudo-terminal dir/port, with a settings file naming that port.
class DeviceCommands : public lumotest::TempFolderTest {
protected:
    void SetUp() override {
        port = (dir / "port").string();
        const std::string flash = (dir / "flash").string();
        const std::string log = (dir / "sim.log").string();
        std::vector<std::string> args = {LUMOSIM_PATH, "--flash", flash, "--link", port};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The simulator's stdout goes to sim.log, so its output does not mix with the test's.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(posix_spawn(&simulator, LUMOSIM_PATH, &actions, nullptr, argv.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        // Waits up to 500 times 10 ms, five seconds in all, for the simulator to make the port.
        for (int i = 0; i < 500 && !fs::exists(port); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(fs::exists(port));
        settings = (dir / "settings.ini").string();
        std::ofstream(settings) << "[DataComm]\nComPort=" << port << "\nBaud=31\n";
    }

    // The simulator is stopped and reaped, so no process outlives the test.
    void TearDown() override {
        kill(simulator, SIGTERM);
        waitpid(simulator, nullptr, 0);
    }

    // Every run names the fixture's settings file, so the port comes from the settings and not
    // from --port.
    lumotest::CommandRun Lumoctl(const std::string& arguments) {
        return lumotest::RunCommand(std::string(LUMOCTL_PATH) + " --settings '" + settings + "' " +
                                    arguments);
    }
    std::string port;
    std::string settings;
    pid_t simulator = -1;
};

TEST_F(DeviceCommands, FetchesFilesWithThePortFromTheSettings) {
    std::ofstream(dir / "flash" / "My Book.lx", std::ios::binary) << std::string(5000, 'b');
    const fs::path back = dir / "back.lx";
    lumotest::CommandRun fetched = Lumoctl("device fetch 'My Book.lx' '" + back.string() + "'");
    ASSERT_EQ(fetched.exitCode, 0) << fetched.output;
    EXPECT_EQ(fs::file_size(back), 5000u);

    // A name the simulated flash lacks must fail with the remote-file result.
    lumotest::CommandRun missing =
        Lumoctl("device fetch NoSuchFile '" + (dir / "none").string() + "'");
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_THAT(missing.output, HasSubstr("EB_ERR_CANT_ACCESS_REMOTE_FILE"));
    // A failed fetch leaves no file at the local path.
    EXPECT_FALSE(fs::exists(dir / "none"));
}

// A full disk, as far as lumoctl can tell: no file of its may grow past 4 KB.
TEST_F(DeviceCommands, AFetchThatRunsOutOfSpaceKeepsTheOldFile) {
    std::ofstream(dir / "flash" / "big.lx", std::ios::binary) << std::string(20000, 'n');
    std::ofstream(dir / "old.lx", std::ios::binary) << "the copy of last week";
    // ulimit -f 4 stops any write past the limit, and trapping XFSZ makes that a failed write
    // instead of a signal that kills lumoctl.
    lumotest::CommandRun fetched = lumotest::RunCommand(
        "trap '' XFSZ; ulimit -f 4; " + std::string(LUMOCTL_PATH) + " --settings '" + settings +
        "' device fetch big.lx '" + (dir / "old.lx").string() + "'");
    EXPECT_NE(fetched.exitCode, 0);
    EXPECT_THAT(fetched.output, HasSubstr("EB_ERR_CANT_ACCESS_LOCAL_FILE"));
    std::ifstream in(dir / "old.lx", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the copy of last week");
    // dir holds port, flash, sim.log, settings.ini and old.lx, which makes 5; any more is a
    // partial download left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 5)
        << "a half-received file was left behind";
}

TEST_F(DeviceCommands, CommandFilesChangeWhatTheStatusReports) {
    // Each command changes one setting on the reader, which device status then reads back.
    ASSERT_EQ(Lumoctl("device set-time-zone -5").exitCode, 0);
    ASSERT_EQ(Lumoctl("device set-date-format 2 -").exitCode, 0);
    ASSERT_EQ(Lumoctl("device set-auto-off 5").exitCode, 0);
    lumotest::CommandRun status = Lumoctl("device status --json");
    ASSERT_EQ(status.exitCode, 0) << status.output;
    const auto values = nlohmann::json::parse(status.output);
    EXPECT_EQ(values["timeZone"], -5);
    EXPECT_EQ(values["dateFormat"]["style"], 2);
    EXPECT_EQ(values["dateFormat"]["separator"], "-");
    // set-auto-off 5 reads back as a shutdownTime of 300.
    EXPECT_EQ(values["shutdownTime"], 300);

    lumotest::CommandRun info = Lumoctl("device info");
    ASSERT_EQ(info.exitCode, 0) << info.output;
    EXPECT_THAT(info.output, HasSubstr("identifier: LUMOSIM-0001"));
}

TEST_F(DeviceCommands, FailuresNameTheLinkResult) {
    lumotest::CommandRun absent = Lumoctl("--port " + (dir / "no-port").string() + " device info");
    EXPECT_NE(absent.exitCode, 0);
    EXPECT_THAT(absent.output, HasSubstr("EB_ERR_CANT_ACCESS_PORT"));

    // Month 13 is refused, and the message shows the expected form.
    lumotest::CommandRun badTime = Lumoctl("device set-time 2026-13-01 10:00:00");
    EXPECT_NE(badTime.exitCode, 0);
    EXPECT_THAT(badTime.output, HasSubstr("YYYY-MM-DD HH:MM:SS"));
}

// "--log" on a named pipe once waited for ever for something to read the pipe. Both ways to the
// reader, the link alone and the transfer worker, refuse it at once and name it.
TEST_F(DeviceCommands, ALinkLogThatIsNoFileIsRefusedAtOnce) {
    const std::string pipe = (dir / "link.pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Both commands are run, one for the link alone and one for the transfer worker.
    for (const char* command : {"device info", "device titles"}) {
        SCOPED_TRACE(command);
        // timeout(1) ends a command that waits, with 124.
        const lumotest::CommandRun run =
            lumotest::RunCommand("timeout 20 " + std::string(LUMOCTL_PATH) + " --settings '" +
                                 settings + "' --log '" + pipe + "' " + command);
        // Exit code 1 is lumoctl's own refusal; 124 would mean it hung until timeout ended it.
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_THAT(run.output, HasSubstr("The link log " + pipe + " cannot be opened."));
    }
}

// Both ways to the reader, the link alone and the transfer worker, name the program that holds
// the port.
TEST_F(DeviceCommands, APortInUseNamesTheProgramHoldingIt) {
    // Locks a port so the run finds it in use, naming the holder.
    const lumotest::HeldPort held(lumotest::HeldPort::Hold::Lock);
    for (const char* command : {"device info", "device titles"}) {
        lumotest::CommandRun run = Lumoctl("--port " + held.DevicePath() + " " + command);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_THAT(run.output, HasSubstr("EB_ERR_CANT_ACCESS_PORT"));
        EXPECT_THAT(run.output, HasSubstr("is in use by " + held.HolderText()));
    }
}

}  // namespace
