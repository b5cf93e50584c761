#include "lumoctl/CredentialOptions.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <iterator>
#include <optional>

#include "library/Translation.h"
#include "lumoctl/CommandRegistry.h"

namespace lumoctl {

using lumo::Fill;
using lumo::Tr;
using lumo::TrN;
namespace {

// The terminal as it was before a hidden prompt turned its echo off. A signal that ends or stops
// lumoctl while the prompt waits gives the terminal back first, so that the shell does not go on
// without echo; lumoctl asks one question at a time.
termios terminalBefore{};
volatile sig_atomic_t echoIsOff = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
constexpr std::size_t kSignalCount = std::size(kEndingSignals);

void TurnEchoOff() {
    termios silent = terminalBefore;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
}

void GiveTheTerminalBack(int signal);

void CatchEndingSignal(int signal) {
    struct sigaction catcher {};
    catcher.sa_handler = GiveTheTerminalBack;
    catcher.sa_flags = SA_RESTART;
    sigemptyset(&catcher.sa_mask);
    sigaction(signal, &catcher, nullptr);
}

// Only calls that are safe in a signal handler.
void GiveTheTerminalBack(int signal) {
    const int savedErrno = errno;
    if (echoIsOff) {
        tcsetattr(STDIN_FILENO, TCSANOW, &terminalBefore);
        (void)!::write(STDERR_FILENO, "\n", 1);
    }
    // The signal now does what it does by default: ends lumoctl, or stops it until it is
    // continued, when the question goes on without echo again.
    ::signal(signal, SIG_DFL);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal);
    sigprocmask(SIG_UNBLOCK, &just, nullptr);
    ::raise(signal);
    CatchEndingSignal(signal);
    if (echoIsOff) TurnEchoOff();
    errno = savedErrno;
}

// The echo is off from before the question shows until the answer is read, and comes back on
// every way out.
class HiddenInput {
public:
    HiddenInput() {
        if (tcgetattr(STDIN_FILENO, &terminalBefore) != 0) return;
        for (std::size_t i = 0; i < kSignalCount; ++i) {
            sigaction(kEndingSignals[i], nullptr, &before_[i]);
            // A signal that the caller of lumoctl ignores stays ignored.
            if (before_[i].sa_handler != SIG_IGN) CatchEndingSignal(kEndingSignals[i]);
        }
        echoIsOff = 1;
        TurnEchoOff();
        active_ = true;
    }
    ~HiddenInput() {
        if (!active_) return;
        tcsetattr(STDIN_FILENO, TCSANOW, &terminalBefore);
        echoIsOff = 0;
        for (std::size_t i = 0; i < kSignalCount; ++i)
            sigaction(kEndingSignals[i], &before_[i], nullptr);
        std::cerr << '\n';
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    bool active_ = false;
    struct sigaction before_[kSignalCount] {};
};

std::string ReadLineFromTerminal(const std::string& question, bool hidden) {
    std::optional<HiddenInput> quiet;
    if (hidden) quiet.emplace();
    std::cerr << question << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    return answer;
}

std::string LineFromStdin(const char* missing) {
    std::string line;
    if (!std::getline(std::cin, line)) throw CommandFailure{missing};
    if (line.ends_with('\r')) line.pop_back();
    return line;
}

}  // namespace

void AddServerCredentialOptions(CLI::App& command, CredentialOptions& server) {
    CLI::Option* user =
        command.add_option("--user", server.user, "User name for a server that asks for one");
    CLI::Option* password =
        command.add_option("--password", server.password,
                           "Password for --user; it shows in every user's process list, so prefer "
                           "--password-stdin or the prompt");
    CLI::Option* fromStdin = command.add_flag(
        "--password-stdin", server.passwordFromStdin,
        "Read the password for --user as one line from standard input (the first line, when "
        "the proxy's comes from there too); without it or --password, a terminal is asked");
    password->needs(user);
    fromStdin->needs(user);
    fromStdin->excludes(password);
}

void AddProxyCredentialOptions(CLI::App& command, CredentialOptions& proxy) {
    CLI::Option* user =
        command.add_option("--proxy-user", proxy.user, "User name for a proxy that asks for one");
    command
        .add_flag("--proxy-password-stdin", proxy.passwordFromStdin,
                  "Read the password for --proxy-user as one line from standard input (after "
                  "the server's, when that comes from there too); without it, a terminal is "
                  "asked")
        ->needs(user);
}

void ReadPasswordsFromStdin(CredentialOptions& server, CredentialOptions* proxy) {
    if (server.passwordFromStdin)
        server.password = LineFromStdin(Tr("no line with the server's password on standard input"));
    if (proxy && proxy->passwordFromStdin)
        proxy->password = LineFromStdin(Tr("no line with the proxy's password on standard input"));
}

bool AnswerFromOptions(const CredentialOptions& given, const std::string& asker,
                       const char* userOption, const char* passwordOption, std::string& user,
                       std::string& password) {
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    if (given.user.empty()) {
        if (!terminal) {
            std::cerr << Fill(Tr("%1 asks for a user name and password: give %2 and %3"),
                              {asker, userOption, passwordOption})
                      << '\n';
            return false;
        }
        user = ReadLineFromTerminal(Fill(Tr("%1 asks for a user name: "), {asker}), false);
        password = ReadLineFromTerminal(Tr("Password: "), true);
        return !user.empty();
    }
    user = given.user;
    if (given.password) {
        password = *given.password;
        return true;
    }
    if (!terminal) {
        std::cerr << Fill(Tr("%1 asks for the password of %2: give %3"),
                          {asker, given.user, passwordOption})
                  << '\n';
        return false;
    }
    password = ReadLineFromTerminal(
        Fill(Tr("%1 asks for the password of %2: "), {asker, given.user}), true);
    return true;
}

}  // namespace lumoctl
