#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

namespace lumoctl {

// A user name and password for one party that may ask (the server, or a proxy), as the command
// line gives them: the password on the command line, from standard input, or not at all.
struct CredentialOptions {
    std::string user;
    std::optional<std::string> password;
    bool passwordFromStdin = false;
};

// --user, --password and --password-stdin for the server, or a page's server.
void AddServerCredentialOptions(CLI::App& command, CredentialOptions& server);
// --proxy-user and --proxy-password-stdin for a proxy.
void AddProxyCredentialOptions(CLI::App& command, CredentialOptions& proxy);

// Reads the passwords asked for on standard input, one line each, the server's first; throws a
// CommandFailure when a line is missing.
void ReadPasswordsFromStdin(CredentialOptions& server, CredentialOptions* proxy = nullptr);

// The answer to a party that asks (asker names it, "The proxy http://..."): the user given and
// the password given, else asked on the terminal without echo; without a user, both asked on the
// terminal. False, with a line on the error stream, when neither the options nor a terminal have
// them; userOption and passwordOption name the options that would.
bool AnswerFromOptions(const CredentialOptions& given, const std::string& asker,
                       const char* userOption, const char* passwordOption, std::string& user,
                       std::string& password);

}  // namespace lumoctl
