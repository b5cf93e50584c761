#include "lumoctl/CredentialOptions.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "lumoctl/CommandRegistry.h"

namespace lumoctl {
namespace {

// The echo goes off before the question shows, so that nothing typed after it is echoed.
std::string ReadLineFromTerminal(const std::string& question, bool hidden) {
    termios saved{};
    const bool quiet = hidden && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
    std::cerr << question << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    if (quiet) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << '\n';
    }
    return answer;
}

std::string LineFromStdin(const char* whose) {
    std::string line;
    if (!std::getline(std::cin, line))
        throw CommandFailure{std::string("no line with the ") + whose +
                             " password on standard input"};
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
    if (server.passwordFromStdin) server.password = LineFromStdin("server's");
    if (proxy && proxy->passwordFromStdin) proxy->password = LineFromStdin("proxy's");
}

bool AnswerFromOptions(const CredentialOptions& given, const std::string& asker,
                       const char* userOption, const char* passwordOption, std::string& user,
                       std::string& password) {
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    if (given.user.empty()) {
        if (!terminal) {
            std::cerr << asker << " asks for a user name and password: give " << userOption
                      << " and " << passwordOption << '\n';
            return false;
        }
        user = ReadLineFromTerminal(asker + " asks for a user name: ", false);
        password = ReadLineFromTerminal("Password: ", true);
        return !user.empty();
    }
    user = given.user;
    if (given.password) {
        password = *given.password;
        return true;
    }
    if (!terminal) {
        std::cerr << asker << " asks for the password of " << given.user << ": give "
                  << passwordOption << '\n';
        return false;
    }
    password = ReadLineFromTerminal(asker + " asks for the password of " + given.user + ": ", true);
    return true;
}

}  // namespace lumoctl
