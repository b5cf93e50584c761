#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace lumowriter {

struct FetchedPage {
    int result = 0;       // a LUMOEBOOK_ result
    std::string failure;  // when the result is not 0: what went wrong, in words for the user
    std::string body;
    std::string contentType;  // from the server; empty for local files
    std::string url;          // after redirections
};

// How long a download may take, and the flag that ends it early.
struct FetchLimits {
    std::chrono::seconds connect{30};
    std::chrono::seconds stall{60};  // bringing less than a byte a second
    std::chrono::seconds page{600};
    const std::atomic<bool>* stop = nullptr;
};

// Reads pages from local "file://" URLs and from the web. Web requests go through the proxy
// when one is given; a 401 answer asks for credentials, which are kept for the later pages of
// the same server (scheme, host and port) and sent to no other.
class SourceFetcher {
public:
    using CredentialPrompt =
        std::function<bool(const std::string& url, std::string& user, std::string& password)>;
    using Waiting = std::function<void()>;

    SourceFetcher(std::string proxy, CredentialPrompt prompt, Waiting waiting,
                  FetchLimits limits = {});
    FetchedPage Fetch(const std::string& url);

private:
    FetchedPage FetchFile(const std::string& url) const;
    FetchedPage FetchWeb(const std::string& url);

    std::string proxy_;
    CredentialPrompt prompt_;
    Waiting waiting_;
    FetchLimits limits_;
    std::string credentialsOrigin_;  // empty: none given
    std::string user_;
    std::string password_;
};

// "scheme://host:port" of a URL, the scheme's port when it names none; empty when it is none.
std::string UrlOrigin(const std::string& url);

// The text with each %xx decoded; a '%' not followed by two hex digits stays as it is.
std::string PercentDecoded(const std::string& text);

// The local path of a "file://" URL, with %xx decoded; empty when it is not one.
std::string FileUrlPath(const std::string& url);

// A URL's path, without query and fragment; DecodedUrlPath with %xx decoded.
std::string UrlPath(const std::string& url);
std::string DecodedUrlPath(const std::string& url);

// A path that holds NUL or control bytes cannot be named as it stands: the system would cut it
// at a NUL and read another file than the one a link names.
bool HasControlBytes(const std::string& path);

bool IsWebUrl(const std::string& url);

}  // namespace lumowriter
