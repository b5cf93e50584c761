#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "online/OnlineReports.h"
#include "online/WebRequest.h"

class CYarfInMessage;

namespace lumoctl {

// The online code's reports on the console: messages on standard output, failed requests on the
// error stream (the web client has written them there already), and whether one failed.
class ConsoleReports : public COnlineReports {
public:
    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& caption, const std::string& text) override;
    void StatusText(const std::string&) override {}
    bool Failed() const;

private:
    mutable std::mutex mutex_;
    bool failed_ = false;
};

// Credentials from --user and --password, which answer the proxy and the server once each;
// without them the user is asked on a terminal, once for each. A refused answer is not asked
// again.
class ConsoleCredentials : public CLXCredentialPrompt {
public:
    ConsoleCredentials(std::string user, std::string password);
    bool AskCredentials(bool proxy, const std::string& where, std::string& user,
                        std::string& password, const std::atomic<bool>& cancelled) override;

private:
    std::string user_, password_;
    std::map<bool, bool> asked_;
};

// A reply as lumoctl prints it in JSON: type, scalars, tables, the carried files and where they
// were saved, the reader's error texts in order, and the HTTP status when there is one. It is
// written as it goes, so that a large reply costs no more to print than to read.
void PrintYarfJson(const CYarfInMessage& message,
                   const std::map<std::string, std::string>& savedPaths,
                   std::optional<int> status = std::nullopt);
// The same as lines of text.
void PrintYarf(const CYarfInMessage& message, const std::map<std::string, std::string>& savedPaths);

}  // namespace lumoctl
