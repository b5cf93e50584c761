#pragma once

#include <optional>
#include <string>

class CLXSettingsStore;

// The server in use and the proxy, from the section "Registration".
struct ServerSettings {
    std::string host;
    unsigned port = 80;
    std::string script;
    bool secure = false;
    bool useProxy = false;
    std::string proxyHost;
    unsigned proxyPort = 0;
};

// "CurrentHost", "CurrentPort", "CurrentScript", "CurrentSecure" and the proxy values; a
// missing proxy host reads as empty, a missing port as 0.
ServerSettings ReadServerSettings(const CLXSettingsStore& settings);
// The default server: "Host", "Port" and "Script".
ServerSettings ReadDefaultServer(const CLXSettingsStore& settings);
// "http://host:port/script" as the user sees it ("https" when secure).
std::string ServerAddress(const ServerSettings& server);

// The Advanced Setup's OK for the server: an empty url restores the default server; otherwise the
// url is split into host, port (the scheme's default when it names none) and path with its
// query. Only http:// and https:// are taken. False, with nothing stored, when the url cannot
// be used.
bool StoreServerUrl(CLXSettingsStore& settings, const std::string& url);
// A proxy port as the user typed it: a whole number from 1 to 65535, or nothing typed for the
// proxy's usual port (0). Anything else is no port.
std::optional<unsigned> ProxyPortFromText(const std::string& text);
// The Advanced Setup's OK for the proxy: the address as given, the port (0 for the usual one)
// and whether the proxy is used.
void StoreProxy(CLXSettingsStore& settings, const std::string& host, unsigned port, bool use);

// A proxy's address as the user typed it: the name or number of a computer (a bracketed IPv6
// address too), after "http://" or not, with ":port" after it or not; the port is 0 when none
// is named. Nothing when the text is no such address: blanks, other characters, a bad port.
struct ProxyAddress {
    std::string host;
    unsigned port = 0;
};
std::optional<ProxyAddress> ProxyAddressFromText(const std::string& text);
// Whether a stored proxy host is the name or number of a computer.
bool IsProxyHost(const std::string& host);
