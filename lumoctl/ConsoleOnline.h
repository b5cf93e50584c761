#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "lumoctl/CredentialOptions.h"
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

// The server's credentials answer only the server, the proxy's only the proxy, each once; what
// the options lack is asked on a terminal. A refused answer is not asked again.
class ConsoleCredentials : public CLXCredentialPrompt {
public:
    ConsoleCredentials(CredentialOptions server, CredentialOptions proxy);
    bool AskCredentials(bool proxy, const std::string& where, std::string& user,
                        std::string& password, const std::atomic<bool>& cancelled) override;

private:
    CredentialOptions server_, proxy_;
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
