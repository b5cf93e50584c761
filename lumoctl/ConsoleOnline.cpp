/*
 * Console side of the online commands. ConsoleReports records whether any error was reported, and
 * ConsoleCredentials answers each credential prompt from command-line options at most once.
 * PrintYarf and PrintYarfJson print a received message as text or as JSON, looking up saved file
 * paths by scalar name. Every JSON string goes through WriteJsonString, so large values never need
 * a whole JSON copy.
 */
#include "lumoctl/ConsoleOnline.h"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>

#include "library/Translation.h"
#include "online/YarfInMessage.h"

namespace lumoctl {

using lumo::Fill;
using lumo::Tr;
using lumo::TrN;
namespace {

// A JSON string of any bytes, written in pieces so that a long one needs no copy of its whole
// length; bytes that are not UTF-8 are replaced.
void WriteJsonString(std::ostream& out, std::string_view text) {
    constexpr std::size_t kPiece = 64 * 1024;
    out << '"';
    while (!text.empty()) {
        // If bytes 65535 and 65536 are a lead byte and its continuation, cut moves back to 65535
        // and the whole character starts the next piece; cut > 1 keeps each piece non-empty.
        std::size_t cut = std::min(kPiece, text.size());
        // A piece ends before a character's continuation bytes, at most three of them.
        for (int back = 0; back < 3 && cut < text.size() && cut > 1 &&
                           (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
             ++back)
            --cut;
        const std::string piece =
            nlohmann::json(std::string(text.substr(0, cut)))
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // Each piece is dumped as its own JSON string; its quotes at both ends are dropped so the
        // pieces join into one string.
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
    std::cout << Fill(Tr("message: %1"), {text}) << '\n';
}

// The error text is ignored and only the fact of a failure is kept, under the mutex that Failed
// also takes.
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
    // asked_ is indexed by the proxy flag, so the server and the proxy are each answered once; a
    // second request for the same one returns false instead of giving the same answer again.
    if (cancelled || asked_[proxy]) return false;
    asked_[proxy] = true;
    if (proxy)
        return AnswerFromOptions(proxy_, Fill(Tr("The proxy %1"), {where}), "--proxy-user",
                                 "--proxy-password-stdin", user, password);
    return AnswerFromOptions(server_, Fill(Tr("The server %1"), {where}), "--user",
                             "--password-stdin", user, password);
}

void PrintYarfJson(const CYarfInMessage& message,
                   const std::map<std::string, std::string>& savedPaths,
                   std::optional<int> status) {
    std::ostream& out = std::cout;
    out << "{\n  \"type\": ";
    WriteJsonString(out, message.Type());
    out << ",\n  \"scalars\": {";
    // Each section starts with the bare separator and switches to the comma form after its first
    // entry; an empty section prints as a brace, a newline and a closing brace.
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
        // The types are copied to strings, then viewed as a Row so they print like a data row.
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
        // A file that was not saved gets null as its path.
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
    // status appears after the errors, and only when the caller passes one.
    if (status) out << ",\n  \"status\": " << *status;
    out << "\n}\n";
}

void PrintYarf(const CYarfInMessage& message,
               const std::map<std::string, std::string>& savedPaths) {
    std::cout << Fill(Tr("type: %1"), {message.Type()}) << '\n';
    // The text form gives one line per scalar and a header line per table with its column types,
    // then each row indented by two spaces.
    for (const auto& [name, value] : message.Scalars()) std::cout << name << " = " << value << '\n';
    for (const auto& [name, table] : message.Tables()) {
        std::cout << Fill(Tr("table %1:"), {name});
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
        const std::string size = std::to_string(file.bytes.size());
        // The saved-as wording is used when a path exists; TrN picks singular or plural from the
        // byte count.
        std::cout << (saved == savedPaths.end()
                          ? Fill(TrN("file %1: %2, %3 byte", "file %1: %2, %3 bytes",
                                     file.bytes.size()),
                                 {scalar, file.carriedName, size})
                          : Fill(TrN("file %1: %2, %3 byte, saved as %4",
                                     "file %1: %2, %3 bytes, saved as %4", file.bytes.size()),
                                 {scalar, file.carriedName, size, saved->second}))
                  << '\n';
    }
    for (const std::string& error : message.Errors())
        std::cout << Fill(Tr("error: %1"), {error}) << '\n';
}

}  // namespace lumoctl
