// lumoctl online ...: the maker's server in use, one request to it, and the upload addresses of
// self-published titles.
#include <strings.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "library/FileUtil.h"
#include "library/SafeNames.h"
#include "library/SettingsStore.h"
#include "library/StartupSettings.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "library/Translation.h"
#include "lumoctl/CommandRegistry.h"
#include "lumoctl/ConnectedWorker.h"
#include "lumoctl/ConsoleOnline.h"
#include "lumoctl/LibraryOutput.h"
#include "lumoctl/OpenLibrary.h"
#include "online/ClientFields.h"
#include "online/CollectingRequest.h"
#include "online/ServerRequest.h"
#include "online/ServerSettings.h"
#include "online/WebAddresses.h"
#include "online/WebRequest.h"
#include "online/YarfInMessage.h"
#include "online/YarfOutMessage.h"

namespace lumoctl {

using lumo::Fill;
using lumo::Tr;
using lumo::TrN;
namespace {

namespace fs = std::filesystem;

// A request whose reply is only kept: lumoctl shows it and acts on none of it.
class KeptReplyRequest : public CLXCollectingRequest {
public:
    using CLXCollectingRequest::CLXCollectingRequest;
    const std::string& Reply() const { return reply_; }

protected:
    // Keeps the whole reply for printing and returns false only when it is empty.
    bool OnReply(std::string reply) override {
        reply_ = std::move(reply);
        return !reply_.empty();
    }

private:
    std::string reply_;
};

// url and proxy are optional so that "not given" differs from an empty value; --url "" is the
// documented way to restore the default server.
struct ServerOptionsGiven {
    std::optional<std::string> url;
    std::optional<std::string> proxy;
    bool noProxy = false;
    bool reset = false;
};

// Applies the changes in a fixed order: reset, then url, then proxy, then no-proxy. So "--reset
// --url X" stores X on cleared settings, and "--proxy H --no-proxy" stores H but leaves it off. It
// then reads the settings back and prints what is stored.
void RunServer(const GlobalOptions& global, const ServerOptionsGiven& given) {
    CLXSettingsStore settings(SettingsPathOf(global));
    WriteStartupDefaults(settings);
    ServerSettings current = ReadServerSettings(settings);
    if (given.reset) {
        StoreServerUrl(settings, "");
        StoreProxy(settings, "", 0, false);
    }
    // A reset done just above stays stored even when the new URL is refused.
    if (given.url && !StoreServerUrl(settings, *given.url))
        throw CommandFailure{
            Fill(Tr("%1: %2"), {MessageText(ids::kServerUrlUnusable), *given.url})};
    if (given.proxy) {
        const std::optional<ProxyAddress> proxy = ProxyAddressFromText(*given.proxy);
        if (!proxy)
            throw CommandFailure{Fill(Tr("The proxy address \"%1\" is not the name or number of a "
                                         "computer with an optional port from 1 to 65535, such "
                                         "as proxy.example.com:8080."),
                                      {*given.proxy})};
        StoreProxy(settings, proxy->host, proxy->port, true);
    }
    // The settings are read again so that a proxy address just stored by --proxy is the one kept
    // while the proxy is turned off.
    if (given.noProxy) {
        current = ReadServerSettings(settings);
        StoreProxy(settings, current.proxyHost, current.proxyPort, false);
    }
    current = ReadServerSettings(settings);
    std::cout << Fill(Tr("server: %1"), {ServerAddress(current)}) << '\n';
    if (current.proxyHost.empty()) {
        std::cout << Tr("proxy: none") << '\n';
    } else {
        // A stored proxy is shown as host:port with its on or off state, for example
        // proxy.example.com:8080 on.
        const std::string proxy = current.proxyHost + ':' + std::to_string(current.proxyPort);
        std::cout << Fill(current.useProxy ? Tr("proxy: %1 on") : Tr("proxy: %1 off"), {proxy})
                  << '\n';
    }
}

struct RequestOptions {
    std::string type;
    std::vector<std::string> scalars;
    std::vector<std::string> files;
    bool noClientFields = false;
    std::string saveDir;
    CredentialOptions server, proxy;
    bool json = false;
};

// Splits at the first '=', so the value may itself hold '=': "a=b=c" gives "a" and "b=c". An empty
// name or a missing '=' is refused, while an empty value, as in "a=", is allowed.
std::pair<std::string, std::string> NameAndValue(const std::string& text, const char* option) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw CommandFailure{Fill(Tr("%1 takes NAME=VALUE, not %2"), {option, text})};
    return {text.substr(0, equals), text.substr(equals + 1)};
}

// The reader's fields, when --port reaches one.
std::optional<ReaderDescription> ReaderOnPort(const GlobalOptions& global) {
    // Without --port there is no reader. A reader that cannot be reached does not stop the
    // request: a warning is printed and the fields are left out.
    if (!global.port) return std::nullopt;
    try {
        ConnectedWorker worker(global);
        return DescribeReader(*worker);
    } catch (const CommandFailure& failure) {
        std::cerr << Fill(Tr("lumoctl: the request goes without the reader's fields: %1"),
                          {failure.message})
                  << '\n';
        return std::nullopt;
    }
}

// name, or name-2, name-3, ... before its extension.
std::string NumberedName(const std::string& name, int number) {
    // Number 1 keeps the name. A higher number goes before the last dot: "book.lx" with 3 gives
    // "book-3.lx", and "a.tar.gz" with 2 gives "a.tar-2.gz". A name with no dot or only a leading
    // one gets the number at the end, so ".hidden" gives ".hidden-3".
    if (number == 1) return name;
    const std::size_t dot = name.rfind('.');
    const std::size_t cut = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, cut) + "-" + std::to_string(number) + name.substr(cut);
}

// Saves the reply's files in folder, each named by its scalar made safe. A name that is taken
// (a file of the user's, or an earlier file of this reply whose name came out the same) is
// never replaced: the file gets the first free numbered name, and says so. Returns how many
// could not be saved, each told on the error stream.
int SaveReplyFiles(const CYarfInMessage& reply, const std::string& folder,
                   std::map<std::string, std::string>& saved) {
    // Caps the numbered names tried for one file at 1000.
    constexpr int kMostNumbers = 1000;
    std::error_code error;
    // An error in making the folder is not reported here; the writes below report it.
    fs::create_directories(folder, error);
    int unsaved = 0;
    for (const auto& [scalar, file] : reply.Files()) {
        const std::string name = SafeNameComponent(scalar);
        std::string path;
        // The error starts as file_exists so that the loop runs at least once. The loop goes on
        // only while the name is taken. Any other error stops it, and after 1000 taken names the
        // error is still file_exists, so the file counts as unsaved.
        error = std::make_error_code(std::errc::file_exists);
        for (int number = 1; number <= kMostNumbers && error == std::errc::file_exists; ++number) {
            path = (fs::path(folder) / NumberedName(name, number)).string();
            lumo::WriteNewFileAtomically(path, file.bytes, error);
        }
        if (error) {
            std::cerr << Fill(Tr("lumoctl: the file of %1 could not be saved as %2: %3"),
                              {scalar, path, error.message()})
                      << '\n';
            ++unsaved;
            continue;
        }
        // Comparing with the unnumbered path tells whether a numbered name had to be used.
        if (path != (fs::path(folder) / name).string())
            std::cerr << Fill(Tr("lumoctl: %1 is taken; the file of %2 is saved as %3"),
                              {name, scalar, path})
                      << '\n';
        // saved maps each scalar to the path it was written to, for the printers below.
        saved[scalar] = path;
    }
    return unsaved;
}

// Builds the message in order: type, client fields, scalars, then files. It posts the message to
// the stored server, waits for the reply and prints it, saving the reply's files first when
// --save-dir is given.
void RunRequest(const GlobalOptions& global, const RequestOptions& options) {
    CLXSettingsStore settings(SettingsPathOf(global));
    WriteStartupDefaults(settings);
    ConsoleReports reports;
    CYarfOutMessage message(&reports);
    message.BeginMessage(options.type);
    // Asking for the client fields may connect to the reader when --port is given.
    if (!options.noClientFields) AddClientFields(message, ReaderOnPort(global), ProductVersion());
    for (const std::string& scalar : options.scalars) {
        const auto [name, value] = NameAndValue(scalar, "--scalar");
        message.AddScalar(name, value);
    }
    for (const std::string& file : options.files) {
        const auto [name, path] = NameAndValue(file, "--file");
        message.AddFile(name, path);
    }
    message.EndMessage();

    const ServerSettings server = ReadServerSettings(settings);
    WebRequestParams params;
    params.host = server.host;
    params.port = server.port;
    params.script = server.script;
    params.secure = server.secure;
    params.useProxy = server.useProxy;
    params.proxyHost = server.proxyHost;
    params.proxyPort = server.proxyPort;
    params.body = message.Detach();
    ConsoleCredentials credentials(options.server, options.proxy);
    KeptReplyRequest request(reports, &credentials);
    // Start returning false fails at once. Otherwise Wait returns when the request ends, and any
    // failure is known from the reports.
    if (!request.Start(std::move(params))) throw CommandFailure{Tr("the request could not start")};
    request.Wait();
    if (reports.Failed())
        throw CommandFailure{Fill(Tr("the request to %1 failed"), {ServerAddress(server)})};

    CYarfInMessage reply;
    reply.Parse(request.Reply().data(), request.Reply().size());
    std::map<std::string, std::string> saved;
    // Files are saved before printing so that the output can show the paths they were saved to.
    const int unsaved = options.saveDir.empty() ? 0 : SaveReplyFiles(reply, options.saveDir, saved);
    if (options.json) {
        PrintYarfJson(reply, saved, request.HttpStatus());
    } else {
        std::cout << Fill(Tr("status: %1"), {std::to_string(request.HttpStatus())}) << '\n';
        PrintYarf(reply, saved);
    }
    // Unsaved files make the command fail only after the whole reply has been printed.
    if (unsaved > 0)
        throw CommandFailure{Fill(
            TrN("%1 of the reply's files could not be saved",
                "%1 of the reply's files could not be saved", static_cast<unsigned long>(unsaved)),
            {std::to_string(unsaved)})};
}

// Opens the library read-only. An index outside the library and a title that is not eligible are
// printed as skipped, and the command goes on. A refusal from UploadAddress ends the whole
// command, so later indexes are not printed.
void RunUpload(const GlobalOptions& global, const std::vector<int>& indexes) {
    OpenLibrary open(global, false);
    for (const int index : indexes) {
        if (index < 0 || index >= open.doc.GetCardCount()) {
            std::cout << Fill(Tr("%1: no title at this index"), {std::to_string(index)}) << '\n';
            continue;
        }
        const CLXCard& card = open.doc.CardAt(index);
        const std::string path = card.storedPath;
        std::error_code error;
        // Self-published means the owner equals the no-owner string, compared without regard to
        // letter case.
        if (strcasecmp(card.username.c_str(), LXString(ids::kNoOwner).c_str()) != 0) {
            std::cout << Fill(Tr("%1: skipped, not self-published (owner %2)"),
                              {std::to_string(index), card.username})
                      << '\n';
        } else if (path.empty() || !fs::is_regular_file(path, error)) {
            std::cout << Fill(Tr("%1: skipped, its edition file is not on this computer"),
                              {std::to_string(index)})
                      << '\n';
        } else if (std::string refused, address = UploadAddress(open.settings, path, refused);
                   !refused.empty()) {
            throw CommandFailure{refused};
        } else if (address.empty()) {
            std::cout << Fill(Tr("%1: skipped, no upload address (SelfPublishing/UploadURL)"),
                              {std::to_string(index)})
                      << '\n';
        } else {
            std::cout << index << ": " << address << '\n';
        }
    }
}

void AddOnlineCommands(CLI::App& app, const GlobalOptions& global) {
    CLI::App& online = FindOrAddGroup(app, "online", "The maker's web server");

    // The server options are kept in a shared object captured by the callback, so CLI11's bound
    // storage stays alive.
    auto server = std::make_shared<ServerOptionsGiven>();
    CLI::App* serverCommand = online.add_subcommand(
        "server", "Show the server and the proxy in use, or change them as Advanced Setup does");
    serverCommand->add_option("--url", server->url,
                              "http:// or https:// address of the server's script; \"\" restores "
                              "the default server");
    serverCommand->add_option("--proxy", server->proxy, "HOST[:PORT] of a proxy to use");
    serverCommand->add_flag("--no-proxy", server->noProxy,
                            "Stop using the proxy, keep its address");
    serverCommand->add_flag("--reset", server->reset, "The default server and no proxy");
    serverCommand->callback([&global, server] { RunServer(global, *server); });

    auto request = std::make_shared<RequestOptions>();
    CLI::App* requestCommand =
        online.add_subcommand("request", "Post one yarf message and print the server's reply");
    requestCommand->add_option("TYPE", request->type, "The message type")->required();
    requestCommand->add_option("--scalar", request->scalars, "NAME=VALUE, after the client fields");
    requestCommand->add_option("--file", request->files, "NAME=PATH, a file to carry");
    requestCommand->add_flag("--no-client-fields", request->noClientFields,
                             "Leave out the fields that describe this computer and the reader");
    requestCommand->add_option("--save-dir", request->saveDir,
                               "Save the reply's files here, named by their scalar; a name that is "
                               "taken is never replaced, the file gets a free numbered name");
    AddServerCredentialOptions(*requestCommand, request->server);
    AddProxyCredentialOptions(*requestCommand, request->proxy);
    requestCommand->add_flag("--json", request->json, "Print the reply as JSON");
    requestCommand->callback([&global, request] {
        // The server and proxy passwords are both read from standard input before the request is
        // built.
        ReadPasswordsFromStdin(request->server, &request->proxy);
        RunRequest(global, *request);
    });

    auto indexes = std::make_shared<std::vector<int>>();
    CLI::App* upload = online.add_subcommand(
        "upload", "Print the address that hands each self-published title to the web site");
    upload->add_option("INDEX", *indexes, "Titles by their index in the library")->required();
    upload->callback([&global, indexes] { RunUpload(global, *indexes); });
}

const CommandRegistration registration(AddOnlineCommands);

}  // namespace
}  // namespace lumoctl
