/*
 * Starts a program with posix_spawn, with its standard output joined to a pipe that the object
 * reads and its error stream inherited. ReadAvailable adds each chunk read both to buffered_, from
 * which ReadLine takes whole lines, and to all_, which Output returns. Stop sends SIGTERM and
 * reaps the program once; the destructor stops it and then closes the pipe.
 */
#include "testing/ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

// Passed to posix_spawn so that the program inherits this process's environment.
extern char** environ;

namespace lumotest {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int pipeEnds[2];
    // Both ends close on exec; the dup2 in the child makes a new standard output that stays open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Unlike posix_spawnp, posix_spawn does no PATH search, so argv[0] must be a path.
    const int spawned = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    out_ = pipeEnds[0];
    if (spawned != 0) {
        ::close(out_);
        throw std::runtime_error("cannot start " + argv.front());
    }
}

ChildProcess::~ChildProcess() {
    Stop();
    if (out_ >= 0) ::close(out_);
}

void ChildProcess::ReadAvailable(int timeoutMs) {
    pollfd waiting{out_, POLLIN, 0};
    // Each call does at most one read of 4096 bytes, after waiting up to timeoutMs for data.
    if (out_ < 0 || ::poll(&waiting, 1, timeoutMs) <= 0) return;
    char chunk[4096];
    const ssize_t got = ::read(out_, chunk, sizeof chunk);
    if (got > 0) {
        buffered_.append(chunk, static_cast<std::size_t>(got));
        all_.append(chunk, static_cast<std::size_t>(got));
    }
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    // The pipe is polled in 50 ms steps until a line feed arrives or time runs out. A partial line
    // stays buffered for the next call.
    while (buffered_.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until)
        ReadAvailable(50);
    const std::size_t end = buffered_.find('\n');
    if (end == std::string::npos) return {};
    std::string line = buffered_.substr(0, end);
    buffered_.erase(0, end + 1);
    return line;
}

std::string ChildProcess::Output() {
    // A single read without waiting, so output beyond one chunk may not be included yet.
    ReadAvailable(0);
    return all_;
}

int ChildProcess::Stop() {
    if (pid_ <= 0) return 0;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Resetting the pid makes any later Stop, such as the destructor's, return 0 without
    // signalling again.
    pid_ = -1;
    return status;
}

CommandRun RunCommand(const std::string& commandLine) {
    CommandRun run;
    // Error output is merged into the captured output, and the command reads from /dev/null.
    FILE* pipe = ::popen((commandLine + " 2>&1 </dev/null").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, got);
    const int status = ::pclose(pipe);
    // A command ended by a signal reports -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

int FreeLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays zero, so bind lets the system choose one. Once the socket closes, another
    // program can take that port before it is used.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

}  // namespace lumotest
