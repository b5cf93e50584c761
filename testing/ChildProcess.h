#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace lumotest {

// A program the test starts and stops: its standard output can be read line by line, its error
// stream goes to the test's own.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of its output without the line feed; empty when none comes in time.
    std::string ReadLine(std::chrono::milliseconds within = std::chrono::seconds(10));
    // All its output up to now.
    std::string Output();
    // Stops it (SIGTERM) and returns its wait status.
    int Stop();
    pid_t Pid() const { return pid_; }

private:
    void ReadAvailable(int timeoutMs);

    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
    std::string all_;
};

// How a command line run through the shell ended: its exit code (-1 when it did not exit) and its
// standard output and error together.
struct CommandRun {
    int exitCode = -1;
    std::string output;
};
// Runs the command line with no input.
CommandRun RunCommand(const std::string& commandLine);

// A loopback port that was free a moment ago, for programs that must be told their port.
int FreeLoopbackPort();

}  // namespace lumotest
