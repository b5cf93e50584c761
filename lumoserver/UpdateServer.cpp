/*
 * Builds the update server's replies. Reply checks Basic credentials, parses the posted yarf
 * message and logs its type and scalars. It then picks a reply from the options: a file's raw
 * bytes, a non-yarf HTML page, or a yarf message built by SoftwareUpdateReply from the catalog.
 * Free helpers encode Base64 for the credential check, compute the next try count and build the
 * page behind the long-link route.
 */
#include "lumoserver/UpdateServer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "online/YarfInMessage.h"
#include "online/YarfOutMessage.h"

// Standard Base64 with '=' padding. For "ab": n = 0x616200 gives digits 24, 22 and 8, that is
// "YWI", then one '='.
std::string Base64(const std::string& text) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // i + 2 < size admits only whole three-byte groups; a trailing one or two bytes fall to the
    // block below.
    for (; i + 2 < text.size(); i += 3) {
        const unsigned n = static_cast<unsigned char>(text[i]) << 16 |
                           static_cast<unsigned char>(text[i + 1]) << 8 |
                           static_cast<unsigned char>(text[i + 2]);
        for (int shift : {18, 12, 6, 0}) out += kDigits[(n >> shift) & 63];
    }
    if (i < text.size()) {
        const bool two = i + 1 < text.size();
        const unsigned n = static_cast<unsigned char>(text[i]) << 16 |
                           (two ? static_cast<unsigned char>(text[i + 1]) << 8 : 0);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += two ? kDigits[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

int NextTryCount(const std::string& clientCount) {
    // A text that is no number parses as 0 and gives 1. A value too large for long long saturates,
    // lands on or above INT_MAX and returns INT_MAX, so adding one never overflows: "2147483646"
    // gives 2147483647, and so does "2147483647".
    const long long count = std::strtoll(clientCount.c_str(), nullptr, 10);
    if (count >= INT_MAX) return INT_MAX;
    return count < 0 ? 1 : static_cast<int>(count) + 1;
}

std::string PageWithLongLink(const std::string& origin, std::size_t length) {
    std::string address = origin + "/pages/";
    address.resize(std::max(length, address.size() + 5), 'x');
    address.replace(address.size() - 5, 5, ".html");
    return "<html><head><title>A long link</title></head><body><p>The next page is <a href=\"" +
           address + "\">here</a>.</p></body></html>";
}

UpdateServer::UpdateServer(ServerOptions options, std::ostream& log)
    : options_(std::move(options)), log_(log), catalog_(options_.packages) {}

bool UpdateServer::Authorized(const std::string& authorization) const {
    // An empty user turns the check off, so every request passes.
    return options_.user.empty() ||
           authorization == "Basic " + Base64(options_.user + ":" + options_.password);
}

ServerReply UpdateServer::Reply(const std::string& body, const std::string& authorization) {
    if (!Authorized(authorization)) {
        log_ << "refused: no valid credentials" << std::endl;
        // askForCredentials tells the HTTP layer to add a WWW-Authenticate header.
        return {401, "<html><body>Who are you?</body></html>", "text/html", true};
    }
    CYarfInMessage request;
    request.Parse(body.data(), body.size());
    log_ << "request " << request.Type() << '\n';
    for (const auto& [name, value] : request.Scalars()) log_ << name << '=' << value << '\n';
    log_.flush();

    // The request is parsed and logged whatever happens. After that, replyFile takes precedence
    // over notYarf, and both take precedence over the real update reply.
    if (!options_.replyFile.empty()) {
        std::ifstream file(options_.replyFile, std::ios::binary);
        return {200, std::string(std::istreambuf_iterator<char>(file), {})};
    }
    if (options_.notYarf) {
        return {200, "<html><body>The update service is resting.</body></html>", "text/html"};
    }
    return {200, SoftwareUpdateReply(request.Type(), request.GetScalar("lxversion"),
                                     request.GetScalar("count"))};
}

std::string UpdateServer::SoftwareUpdateReply(const std::string& type,
                                              const std::string& readerVersion,
                                              const std::string& count) {
    CYarfOutMessage reply;
    reply.BeginMessage(type.empty() ? "software_update" : type);
    if (!options_.errorMessage.empty()) reply.AddScalar("error_message", options_.errorMessage);
    if (!options_.titleFile.empty()) reply.AddFile("title", options_.titleFile.string());
    std::optional<UpdateCatalog::Package> next;
    if (!options_.onlyUrl && type == "software_update") {
        next = catalog_.NextAfter(readerVersion);
        // stuckCount replaces the lookup with the newest package even for a reader that is already
        // up to date. With an empty catalog, next keeps NextAfter's result.
        if (options_.stuckCount && !catalog_.Packages().empty()) next = catalog_.Packages().back();
    }
    // stuckCount takes precedence over forcedCount, so a stuck reply carries its own count even
    // when both are set.
    if (next) {
        // The try count the client goes on with: one more than it sent, unless forced.
        const int tries = options_.stuckCount    ? *options_.stuckCount
                          : options_.forcedCount ? *options_.forcedCount
                                                 : NextTryCount(count);
        reply.AddScalar("count", std::to_string(tries));
        reply.AddFile("code", next->path.string());
        log_ << "handing out " << next->version << std::endl;
    } else {
        // Without a package the reply carries only the page address, and with onlyUrl this is
        // every reply.
        reply.AddScalar("url", options_.pageUrl);
        log_ << "up to date: " << options_.pageUrl << std::endl;
    }
    reply.EndMessage();
    return reply.Detach();
}
