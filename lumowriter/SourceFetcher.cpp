/*
 * Fetches a source page's bytes from a local file or over HTTP(S), turning every failure into a
 * LUMOEBOOK_ result and a sentence for the user. Fetch picks FetchFile or FetchWeb by the URL's
 * scheme. FetchWeb drives a libcurl easy handle: AppendBody caps the body, OnTransferProgress
 * calls the Waiting callback and ends the transfer when the stop flag is set, and a 401 answer
 * loops back to ask the CredentialPrompt and retry. Credentials that are given stay in the fetcher
 * and are reused by later calls for the same origin.
 */
#include "lumowriter/SourceFetcher.h"

#include <curl/curl.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "lumowriter/MakeLumoEBook.h"

namespace lumowriter {
namespace {

// Counts prompts, not requests: attempts 0, 1 and 2 may each ask, so a page gets at most three
// prompts and four requests before its 401 is reported.
constexpr int kCredentialAttempts = 3;
// No document page is this large; a bigger answer is not read whole into memory.
constexpr std::uintmax_t kMostPageBytes = 64u << 20;

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// -1 marks a non-hex character, which makes PercentDecoded leave the escape as it is.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// libcurl write callback. Returning anything but size * count makes libcurl end with
// CURLE_WRITE_ERROR, which FetchWeb reports as a page over the limit; the check comes before the
// append, so body never exceeds kMostPageBytes.
size_t AppendBody(char* data, size_t size, size_t count, void* body) {
    auto* text = static_cast<std::string*>(body);
    if (text->size() + size * count > kMostPageBytes) return 0;
    text->append(data, size * count);
    return size * count;
}

// State for OnTransferProgress: the fetcher's Waiting callback, the stop flag (null means never
// stopped) and when Waiting last ran.
struct WaitingTick {
    SourceFetcher::Waiting* waiting;
    const std::atomic<bool>* stop;
    std::chrono::steady_clock::time_point last{};
};

bool Stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

// Non-zero ends the transfer: the build was stopped.
int OnTransferProgress(void* tick, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Waiting runs at most once per 100 ms however often libcurl reports, and not at all when the
    // std::function is empty; returning 1 makes libcurl end with CURLE_ABORTED_BY_CALLBACK.
    auto* state = static_cast<WaitingTick*>(tick);
    const auto now = std::chrono::steady_clock::now();
    if (*state->waiting && now - state->last > std::chrono::milliseconds(100)) {
        state->last = now;
        (*state->waiting)();
    }
    return Stopped(state->stop) ? 1 : 0;
}

// Owns a CURL handle or a CURLU parse, so each is released on every return path.
struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Copies the part into a std::string and frees libcurl's copy; a missing part or failed lookup
// gives an empty string.
std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
    std::string value = text;
    curl_free(text);
    return value;
}

// A function-local static is initialised once, even when several threads arrive together, so
// curl_global_init runs a single time.
void InitialiseCurlOnce() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

// "host:port" of a URL, or the URL itself when it has none.
std::string HostAndPort(const std::string& url) {
    const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(),
                                CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return url;
    const std::string host = UrlPart(parsed.get(), CURLUPART_HOST, 0);
    const std::string port = UrlPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (host.empty()) return url;
    return port.empty() ? host : host + ":" + port;
}

// Why a download failed, naming the party that failed: the proxy whenever one is used for the
// connection, else the page's server.
std::string TransferFailure(CURLcode code, const std::string& url, const std::string& proxy,
                            const char* details) {
    const std::string server = HostAndPort(url);
    const std::string proxyServer = proxy.empty() ? std::string() : HostAndPort(proxy);
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "The proxy server " + proxyServer +
                   " could not be found. Check the proxy's address in the settings.";
        case CURLE_COULDNT_RESOLVE_HOST:
            return "The server " + server +
                   " could not be found. Check the address and the Internet connection.";
        case CURLE_COULDNT_CONNECT:
            if (!proxy.empty())
                return "The proxy server " + proxyServer +
                       " refused the connection or could not be reached. Check the proxy's "
                       "address and port in the settings.";
            return "The server " + server +
                   " refused the connection or could not be reached. Check the address, and "
                   "that the server is running.";
        case CURLE_OPERATION_TIMEDOUT:
            return "The server " + server +
                   " took too long to answer. Try again later, or check the Internet connection.";
        case CURLE_URL_MALFORMAT:
            return "The address " + url + " is not a valid web address.";
        default:
            break;
    }
    // The error buffer's text is used when libcurl wrote one, else the generic text for the code.
    const std::string reason = details && *details ? details : curl_easy_strerror(code);
    return "The page " + url + " could not be read: " + reason + ".";
}

// 404 and 410 read as missing, 401 and 403 as refused; any other status gets the general sentence.
std::string HttpFailure(long status, const std::string& url) {
    if (status == 404 || status == 410)
        return "The page " + url + " does not exist on its server (HTTP " + std::to_string(status) +
               ").";
    if (status == 401 || status == 403)
        return "The server refused access to the page " + url + " (HTTP " + std::to_string(status) +
               ").";
    return "The server answered the page " + url + " with the error HTTP " +
           std::to_string(status) + ".";
}

}  // namespace

// Each "%xx" with two hex digits of either case becomes one byte: "a%2Fb" gives "a/b", while "%G1"
// and a trailing "%4" stay. The result may hold any byte, NUL included.
std::string PercentDecoded(const std::string& text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::string UrlOrigin(const std::string& url) {
    const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    const std::string scheme = UrlPart(parsed.get(), CURLUPART_SCHEME, 0);
    const std::string host = UrlPart(parsed.get(), CURLUPART_HOST, 0);
    const std::string port = UrlPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (scheme.empty() || host.empty()) return {};
    return scheme + "://" + host + ":" + port;
}

std::string UrlPath(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = path.find("://");
    if (scheme != std::string::npos) {
        const size_t slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
    return path;
}

std::string DecodedUrlPath(const std::string& url) { return PercentDecoded(UrlPath(url)); }

bool HasControlBytes(const std::string& path) {
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

bool IsWebUrl(const std::string& url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

std::string FileUrlPath(const std::string& url) {
    if (!StartsWithNoCase(url, "file://")) return {};
    std::string rest = url.substr(7);
    const size_t end = rest.find_first_of("?#");
    if (end != std::string::npos) rest.resize(end);
    // "file://localhost/x" and "file:///x" both name /x.
    if (StartsWithNoCase(rest, "localhost/")) rest.erase(0, 9);
    return PercentDecoded(rest);
}

SourceFetcher::SourceFetcher(std::string proxy, CredentialPrompt prompt, Waiting waiting,
                             FetchLimits limits)
    : proxy_(std::move(proxy)),
      prompt_(std::move(prompt)),
      waiting_(std::move(waiting)),
      limits_(limits) {}

FetchedPage SourceFetcher::Fetch(const std::string& url) {
    if (StartsWithNoCase(url, "file://")) return FetchFile(url);
    if (IsWebUrl(url)) return FetchWeb(url);
    FetchedPage page;
    page.url = url;
    page.result = url.find("://") == std::string::npos ? LUMOEBOOK_NOT_FOUND : LUMOEBOOK_UNREADABLE;
    page.failure = page.result == LUMOEBOOK_NOT_FOUND
                       ? url + " is neither a file nor a web address."
                       : "Pages of addresses like " + url +
                             " cannot be read: only file://, "
                             "http:// and https:// addresses can.";
    return page;
}

// On success result stays 0. HasControlBytes runs before any file system call, and the error_code
// overloads report failures instead of throwing.
FetchedPage SourceFetcher::FetchFile(const std::string& url) const {
    FetchedPage page;
    page.url = url;
    const std::string path = FileUrlPath(url);
    std::error_code error;
    if (HasControlBytes(path) || !std::filesystem::is_regular_file(path, error)) {
        page.result = LUMOEBOOK_NOT_FOUND;
        page.failure = "The file " + path + " does not exist, or is no document.";
        return page;
    }
    // The size is checked before reading, so a file over the limit never enters memory.
    if (std::filesystem::file_size(path, error) > kMostPageBytes) {
        page.result = LUMOEBOOK_UNREADABLE;
        page.failure = "The file " + path + " is larger than 64 MB.";
        return page;
    }
    std::ifstream in(path, std::ios::binary);
    // A file that failed to open leaves the body empty, and the check below reports it.
    page.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        page.result = LUMOEBOOK_UNREADABLE;
        page.failure = "The file " + path + " could not be read.";
    }
    return page;
}

FetchedPage SourceFetcher::FetchWeb(const std::string& url) {
    InitialiseCurlOnce();
    FetchedPage page;
    page.url = url;
    // A fresh easy handle for each call; only the stored credentials carry over between pages.
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        page.result = LUMOEBOOK_NETWORK;
        page.failure = "The page " + url + " could not be read: out of memory.";
        return page;
    }
    char details[CURL_ERROR_SIZE] = {};
    WaitingTick tick{&waiting_, limits_.stop};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // Up to 10 redirects are followed, and the first request and every redirect are both held to
    // http and https, so a redirect cannot lead to another scheme.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits_.connect.count()));
    // A transfer bringing less than 1 byte a second for limits_.stall seconds ends as a timeout;
    // limits_.page caps the whole transfer.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits_.stall.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(limits_.page.count()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &page.body);
    // libcurl calls no progress callback until this is 0, and without it neither Waiting nor the
    // stop flag would work.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnTransferProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &tick);
    // libcurl reads an empty proxy string as "use no proxy", even when the environment names one.
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy_.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, details);

    const std::string origin = UrlOrigin(url);
    for (int attempt = 0;; ++attempt) {
        // Cleared on each pass so the body of a 401 answer does not stay in front of the retried
        // page.
        page.body.clear();
        // Stored credentials go only to the origin they were given for; once set, they stay on the
        // handle for later passes.
        if (!credentialsOrigin_.empty() && credentialsOrigin_ == origin) {
            curl_easy_setopt(handle, CURLOPT_USERNAME, user_.c_str());
            curl_easy_setopt(handle, CURLOPT_PASSWORD, password_.c_str());
        }
        const CURLcode code = curl_easy_perform(handle);
        // An abort without the stop flag set is not a stop; it falls through to the general
        // failure below.
        if (code == CURLE_ABORTED_BY_CALLBACK && Stopped(limits_.stop)) {
            page.result = LUMOEBOOK_STOPPED;
            return page;
        }
        if (code == CURLE_WRITE_ERROR) {
            page.result = LUMOEBOOK_UNREADABLE;
            page.failure = "The page " + url + " is larger than 64 MB.";
            return page;
        }
        if (code != CURLE_OK) {
            page.result =
                code == CURLE_COULDNT_RESOLVE_HOST ? LUMOEBOOK_NOT_FOUND : LUMOEBOOK_NETWORK;
            page.failure = TransferFailure(code, url, proxy_, details);
            return page;
        }
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        // A 401 is retried after a prompt unless the attempts are used up, the URL has no origin,
        // there is no prompt or the user declines; new credentials replace any kept ones.
        if (status == 401) {
            std::string user, password;
            if (attempt == kCredentialAttempts || origin.empty() || !prompt_ ||
                !prompt_(url, user, password)) {
                page.result = LUMOEBOOK_ACCESS_REFUSED;
                page.failure = HttpFailure(status, url);
                return page;
            }
            credentialsOrigin_ = origin;
            user_ = std::move(user);
            password_ = std::move(password);
            continue;
        }
        char* type = nullptr;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type);
        if (type) page.contentType = type;
        char* effective = nullptr;
        curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
        if (effective) page.url = effective;
        // Statuses below 400 keep result 0; 404 and 410 are not found, 403 refused, and other 4xx
        // and 5xx network failures, with the error page's body still in page.body.
        if (status == 404 || status == 410)
            page.result = LUMOEBOOK_NOT_FOUND;
        else if (status == 403)
            page.result = LUMOEBOOK_ACCESS_REFUSED;
        else if (status >= 400)
            page.result = LUMOEBOOK_NETWORK;
        if (page.result != LUMOEBOOK_OK) page.failure = HttpFailure(status, page.url);
        return page;
    }
}

}  // namespace lumowriter
