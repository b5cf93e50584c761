#include "lumoctl/ConsoleOnline.h"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>

#include "online/YarfInMessage.h"

namespace lumoctl {
namespace {

// A JSON string of any bytes, written in pieces so that a long one needs no copy of its whole
// length; bytes that are not UTF-8 are replaced.
void WriteJsonString(std::ostream& out, std::string_view text) {
    constexpr std::size_t kPiece = 64 * 1024;
    out << '"';
    while (!text.empty()) {
        std::size_t cut = std::min(kPiece, text.size());
        // A piece ends before a character's continuation bytes, at most three of them.
        for (int back = 0; back < 3 && cut < text.size() && cut > 1 &&
                           (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
             ++back)
            --cut;
        const std::string piece =
            nlohmann::json(std::string(text.substr(0, cut)))
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        out.write(piece.data() + 1, static_cast<std::streamsize>(piece.size() - 2));
        text.remove_prefix(cut);
    }
    out << '"';
}

void WriteJsonArray(std::ostream& out, const std::vector<std::string_view>& values) {
    out << '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out << ", ";
        WriteJsonString(out, values[i]);
    }
    out << ']';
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

ConsoleCredentials::ConsoleCredentials(CredentialOptions server, CredentialOptions proxy)
    : server_(std::move(server)), proxy_(std::move(proxy)) {}

bool ConsoleCredentials::AskCredentials(bool proxy, const std::string& where, std::string& user,
                                        std::string& password, const std::atomic<bool>& cancelled) {
    if (cancelled || asked_[proxy]) return false;
    asked_[proxy] = true;
    if (proxy)
        return AnswerFromOptions(proxy_, "The proxy " + where, "--proxy-user",
                                 "--proxy-password-stdin", user, password);
    return AnswerFromOptions(server_, "The server " + where, "--user", "--password-stdin", user,
                             password);
}

void PrintYarfJson(const CYarfInMessage& message,
                   const std::map<std::string, std::string>& savedPaths,
                   std::optional<int> status) {
    std::ostream& out = std::cout;
    out << "{\n  \"type\": ";
    WriteJsonString(out, message.Type());
    out << ",\n  \"scalars\": {";
    const char* separator = "\n    ";
    for (const auto& [name, value] : message.Scalars()) {
        out << separator;
        WriteJsonString(out, name);
        out << ": ";
        WriteJsonString(out, value);
        separator = ",\n    ";
    }
    out << "\n  },\n  \"tables\": {";
    separator = "\n    ";
    for (const auto& [name, table] : message.Tables()) {
        out << separator;
        WriteJsonString(out, name);
        out << ": {\n      \"types\": ";
        const std::vector<std::string> types = table.Types();
        WriteJsonArray(out, CYarfTable::Row(types.begin(), types.end()));
        out << ",\n      \"rows\": [";
        const char* rowSeparator = "\n        ";
        table.ForEachRow([&](const CYarfTable::Row& values) {
            out << rowSeparator;
            WriteJsonArray(out, values);
            rowSeparator = ",\n        ";
        });
        out << "\n      ]\n    }";
        separator = ",\n    ";
    }
    out << "\n  },\n  \"files\": {";
    separator = "\n    ";
    for (const auto& [scalar, file] : message.Files()) {
        out << separator;
        WriteJsonString(out, scalar);
        out << ": {\"name\": ";
        WriteJsonString(out, file.carriedName);
        out << ", \"size\": " << file.bytes.size() << ", \"path\": ";
        const auto saved = savedPaths.find(scalar);
        if (saved == savedPaths.end()) {
            out << "null";
        } else {
            WriteJsonString(out, saved->second);
        }
        out << '}';
        separator = ",\n    ";
    }
    out << "\n  },\n  \"errors\": ";
    WriteJsonArray(out, CYarfTable::Row(message.Errors().begin(), message.Errors().end()));
    if (status) out << ",\n  \"status\": " << *status;
    out << "\n}\n";
}

void PrintYarf(const CYarfInMessage& message,
               const std::map<std::string, std::string>& savedPaths) {
    std::cout << "type: " << message.Type() << '\n';
    for (const auto& [name, value] : message.Scalars()) std::cout << name << " = " << value << '\n';
    for (const auto& [name, table] : message.Tables()) {
        std::cout << "table " << name << ":";
        for (const std::string& type : table.Types()) std::cout << ' ' << type;
        std::cout << '\n';
        table.ForEachRow([](const CYarfTable::Row& values) {
            std::cout << " ";
            for (const std::string_view value : values) std::cout << ' ' << value;
            std::cout << '\n';
        });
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
