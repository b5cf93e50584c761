#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

class COnlineReports;

// The error of the web client: the failed step, cut to 259 characters.
class CLXWebRequestException {
public:
    explicit CLXWebRequestException(const std::string& step);
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// Asks the user for a user name and password when the server or the proxy asks for them. Called
// on the request thread; it returns false when the user refused or cancelled came.
class CLXCredentialPrompt {
public:
    virtual ~CLXCredentialPrompt() = default;
    virtual bool AskCredentials(bool proxy, const std::string& where, std::string& user,
                                std::string& password, const std::atomic<bool>& cancelled) = 0;
};

// One request, as its thread owns it.
struct WebRequestParams {
    std::string host;
    std::string script;  // the path, with its query
    std::string body;
    unsigned port = 80;
    bool useProxy = false;
    std::string proxyHost;
    unsigned proxyPort = 0;
    int method = 0;  // 1 GET, anything else POST
    bool secure = false;
};

// How long a request may take before it times out: the connection, a reply that brings less than
// slowBytesPerSecond for slowFor (a server that trickles its reply), and the whole request: every
// send of it together, without the time the user takes to answer a challenge.
struct WebTimeLimits {
    std::chrono::seconds connect{30};
    long slowBytesPerSecond = 100;
    std::chrono::seconds slowFor{60};
    std::chrono::seconds whole{600};
};

// Sends one HTTP/1.0 request on a thread of its own and hands the reply to OnData: the raw
// response headers first, then the body in pieces of at most 1023 bytes, then one call with
// length 0. A server or proxy that asks for credentials is asked again with what the user
// gives, at most three sends in all; credentials are kept for the later requests of this object
// and are sent only to the place that asked for them. A request that fails is reported, with
// OnRead(0).
class CLXWebRequest {
public:
    CLXWebRequest(COnlineReports& reports, CLXCredentialPrompt* credentials);
    virtual ~CLXWebRequest();
    CLXWebRequest(const CLXWebRequest&) = delete;
    CLXWebRequest& operator=(const CLXWebRequest&) = delete;

    // Starts the request and returns at once; false when one runs or no thread can be made.
    bool Start(WebRequestParams params);
    // True when the request has ended within the time.
    bool Wait(std::chrono::milliseconds timeout);
    void Wait();
    // Ends a running request as soon as its transfer notices; it is reported as cancelled.
    void Cancel();
    bool IsRunning() const;

    int HttpStatus() const { return httpStatus_; }
    void SetTimeLimits(const WebTimeLimits& limits);

protected:
    // The reply, on the request thread; false drops the rest of it.
    virtual bool OnData(const char* bytes, std::size_t length);
    // 0: the request could not be sent (after the failure was reported).
    virtual void OnRead(int sent);

    COnlineReports& Reports() { return reports_; }
    // Reports a failed request, "text (step)", and calls OnRead(0).
    void Report(const std::string& text, const std::string& step);

private:
    struct Attempt;
    struct Credentials {
        std::string origin;  // scheme, host and port they were given for
        std::string user, password;
        bool tried = false;  // sent once since they were given
    };

    void Run(const WebRequestParams& params);
    void Send(const WebRequestParams& params);
    bool Answer(bool proxy, const std::string& origin, Credentials& credentials);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static int OnProgress(void* self, long long, long long, long long, long long);
    bool Deliver(const char* bytes, std::size_t length);

    COnlineReports& reports_;
    CLXCredentialPrompt* credentials_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable endedChanged_;
    bool running_ = false;
    std::atomic<bool> cancelled_{false};
    std::atomic<int> httpStatus_{0};
    WebTimeLimits limits_;
    Credentials server_;
    Credentials proxy_;
    Attempt* attempt_ = nullptr;
};
