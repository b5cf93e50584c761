#include "lumoctl/ConsoleOnline.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "online/YarfInMessage.h"

namespace lumoctl {
namespace {

std::string ReadLineFromTerminal(const std::string& question, bool hidden) {
    std::cerr << question << std::flush;
    termios saved{};
    const bool quiet = hidden && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
    std::string answer;
    std::getline(std::cin, answer);
    if (quiet) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << '\n';
    }
    return answer;
}

}  // namespace

void ConsoleReports::ShowMessage(const std::string& text) {
    std::cout << "message: " << text << '\n';
}

void ConsoleReports::ShowError(const std::string&, const std::string&) {
    std::lock_guard lock(mutex_);
    failed_ = true;
}

bool ConsoleReports::Failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

ConsoleCredentials::ConsoleCredentials(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password)) {}

bool ConsoleCredentials::AskCredentials(bool proxy, const std::string& where, std::string& user,
                                        std::string& password, const std::atomic<bool>& cancelled) {
    if (cancelled || asked_[proxy]) return false;
    asked_[proxy] = true;
    if (!user_.empty()) {
        user = user_;
        password = password_;
        return true;
    }
    if (!::isatty(STDIN_FILENO)) {
        std::cerr << where << " asks for a user name and password: give --user and --password\n";
        return false;
    }
    user = ReadLineFromTerminal(
        (proxy ? "The proxy " : "The server ") + where + " asks for a user name: ", false);
    password = ReadLineFromTerminal("Password: ", true);
    return !user.empty();
}

nlohmann::json YarfJson(const CYarfInMessage& message,
                        const std::map<std::string, std::string>& savedPaths) {
    nlohmann::json tables = nlohmann::json::object();
    for (const auto& [name, table] : message.Tables())
        tables[name] = {{"types", table.types}, {"rows", table.rows}};
    nlohmann::json files = nlohmann::json::object();
    for (const auto& [scalar, file] : message.Files()) {
        const auto saved = savedPaths.find(scalar);
        files[scalar] = {{"name", file.carriedName},
                         {"size", file.bytes.size()},
                         {"path", saved == savedPaths.end() ? nlohmann::json(nullptr)
                                                            : nlohmann::json(saved->second)}};
    }
    return {{"type", message.Type()},
            {"scalars", message.Scalars()},
            {"tables", tables},
            {"files", files},
            {"errors", message.Errors()}};
}

void PrintYarf(const CYarfInMessage& message,
               const std::map<std::string, std::string>& savedPaths) {
    std::cout << "type: " << message.Type() << '\n';
    for (const auto& [name, value] : message.Scalars()) std::cout << name << " = " << value << '\n';
    for (const auto& [name, table] : message.Tables()) {
        std::cout << "table " << name << ":";
        for (const std::string& type : table.types) std::cout << ' ' << type;
        std::cout << '\n';
        for (const auto& row : table.rows) {
            std::cout << " ";
            for (const std::string& value : row) std::cout << ' ' << value;
            std::cout << '\n';
        }
    }
    for (const auto& [scalar, file] : message.Files()) {
        const auto saved = savedPaths.find(scalar);
        std::cout << "file " << scalar << ": " << file.carriedName << ", " << file.bytes.size()
                  << " bytes" << (saved == savedPaths.end() ? "" : ", saved as " + saved->second)
                  << '\n';
    }
    for (const std::string& error : message.Errors()) std::cout << "error: " << error << '\n';
}

}  // namespace lumoctl
