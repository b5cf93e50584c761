#include "online/ServerSettings.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string_view>

#include "library/SettingsStore.h"

namespace {

// Every key this file reads or writes lives in this one section.
const std::string kRegistration = "Registration";

// value starts as the fallback and is returned as ReadNumber leaves it, so the fallback comes back
// unless ReadNumber overwrites it.
unsigned NumberOr(const CLXSettingsStore& settings, const std::string& name, unsigned fallback) {
    std::uint32_t value = fallback;
    settings.ReadNumber(kRegistration, name, value);
    return value;
}

// Let unique_ptr release curl's URL handle and curl's returned strings with curl's own free
// functions.
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// The text curl hands out is owned here and freed after it is copied into value; on any curl
// error, value is left untouched and the result is false.
bool UrlPart(CURLU* url, CURLUPart part, unsigned flags, std::string& value) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return false;
    const std::unique_ptr<char, TextDeleter> owned(text);
    value = text;
    return true;
}

// secure is stored as the number 1 or 0, which is the form ReadServerSettings tests with != 0.
void StoreServer(CLXSettingsStore& settings, const std::string& host, unsigned port,
                 const std::string& script, bool secure) {
    settings.WriteString(host, kRegistration, "CurrentHost");
    settings.WriteNumber(port, kRegistration, "CurrentPort");
    settings.WriteString(script, kRegistration, "CurrentScript");
    settings.WriteNumber(secure ? 1 : 0, kRegistration, "CurrentSecure");
}

}  // namespace

ServerSettings ReadServerSettings(const CLXSettingsStore& settings) {
    ServerSettings server;
    server.host = settings.StringOr(kRegistration, "CurrentHost");
    // A missing port reads as 80 even when the stored server is secure.
    server.port = NumberOr(settings, "CurrentPort", 80);
    server.script = settings.StringOr(kRegistration, "CurrentScript");
    server.secure = NumberOr(settings, "CurrentSecure", 0) != 0;
    server.useProxy = NumberOr(settings, "UseProxy", 0) != 0;
    server.proxyHost = settings.StringOr(kRegistration, "ProxyHost");
    server.proxyPort = NumberOr(settings, "ProxyPort", 0);
    return server;
}

ServerSettings ReadDefaultServer(const CLXSettingsStore& settings) {
    ServerSettings server;
    server.host = settings.StringOr(kRegistration, "Host");
    server.port = NumberOr(settings, "Port", 80);
    server.script = settings.StringOr(kRegistration, "Script");
    return server;
}

std::string ServerAddress(const ServerSettings& server) {
    return std::string(server.secure ? "https://" : "http://") + server.host + ":" +
           std::to_string(server.port) + server.script;
}

bool StoreServerUrl(CLXSettingsStore& settings, const std::string& url) {
    // An empty url restores "Host", "Port" and "Script" as the current server, always insecure.
    if (url.empty()) {
        const ServerSettings server = ReadDefaultServer(settings);
        StoreServer(settings, server.host, server.port, server.script, false);
        return true;
    }
    // A null handle from curl_url and a URL curl cannot parse both refuse the url before anything
    // is stored.
    const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    std::string scheme, host, portText, path, query;
    // The checks run in order and stop at the first failure: scheme must be http or https, the
    // host must be non-empty, and CURLU_DEFAULT_PORT makes curl give "80" or "443" when the url
    // names no port.
    if (!UrlPart(parsed.get(), CURLUPART_SCHEME, 0, scheme) ||
        (scheme != "http" && scheme != "https") ||
        !UrlPart(parsed.get(), CURLUPART_HOST, 0, host) || host.empty() ||
        !UrlPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, portText) ||
        !UrlPart(parsed.get(), CURLUPART_PATH, 0, path))
        return false;
    if (UrlPart(parsed.get(), CURLUPART_QUERY, 0, query)) path += "?" + query;
    unsigned port = 0;
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The whole port text must be digits forming 1 to 65535; a trailing character or 0 refuses the
    // url.
    if (error != std::errc() || end != portText.data() + portText.size() || port == 0 ||
        port > 65535)
        return false;
    StoreServer(settings, host, port, path, scheme == "https");
    return true;
}

std::optional<unsigned> ProxyPortFromText(const std::string& text) {
    // Nothing typed means the proxy's usual port and is returned as 0, which is distinct from
    // nullopt (unusable text).
    if (text.empty()) return 0u;
    unsigned port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

void StoreProxy(CLXSettingsStore& settings, const std::string& host, unsigned port, bool use) {
    settings.WriteString(host, kRegistration, "ProxyHost");
    settings.WriteNumber(port, kRegistration, "ProxyPort");
    settings.WriteNumber(use ? 1 : 0, kRegistration, "UseProxy");
}

// Two accepted forms: a bracketed address of hex digits, ':' and '.', or a name of letters,
// digits, '.', '-' and '_'.
bool IsProxyHost(const std::string& host) {
    // 253 bytes is the upper bound applied to either form.
    constexpr std::size_t kLongestHostName = 253;
    if (host.empty() || host.size() > kLongestHostName) return false;
    if (host.front() == '[') {
        // "[]" is refused because at least one character must sit between the brackets.
        if (host.size() < 3 || host.back() != ']') return false;
        for (std::size_t i = 1; i + 1 < host.size(); ++i) {
            const char c = host[i];
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        }
        return true;
    }
    // A name may not begin with '.' or '-' nor end with '-'; an unbracketed ':' fails the
    // character test below.
    if (host.front() == '.' || host.front() == '-' || host.back() == '-') return false;
    for (const char c : host) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    }
    return true;
}

std::optional<ProxyAddress> ProxyAddressFromText(const std::string& text) {
    std::string rest = text;
    constexpr std::string_view kScheme = "http://";
    if (rest.size() >= kScheme.size() &&
        std::equal(kScheme.begin(), kScheme.end(), rest.begin(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
        rest.erase(0, kScheme.size());
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    ProxyAddress address;
    // Only a colon after the last ']' starts a port: "[::1]:3128" splits into "[::1]" and 3128,
    // while "[::1]" alone has its last colon inside the brackets and keeps no port.
    const std::size_t colon = rest.rfind(':');
    const std::size_t bracket = rest.rfind(']');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        const std::optional<unsigned> port = ProxyPortFromText(rest.substr(colon + 1));
        // Here an empty port, as in "host:", is refused even though ProxyPortFromText takes empty
        // text as 0.
        if (!port || *port == 0) return std::nullopt;
        address.port = *port;
        rest.resize(colon);
    }
    // The host is checked only after the port is cut off, so a colon left over from a second port
    // separator fails the check.
    if (!IsProxyHost(rest)) return std::nullopt;
    address.host = rest;
    return address;
}
