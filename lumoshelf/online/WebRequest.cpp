/*
 * Runs one HTTP request at a time on a worker thread with libcurl. Start launches Run on a new
 * thread; Run calls Send and turns any exception into a report. Send configures the easy handle,
 * then repeats the transfer while the server or proxy answers 401 or 407 and credentials can be
 * given. Headers and body reach OnData through Deliver, headers first, in pieces of at most
 * kPieceSize bytes, and failures go through Report to the COnlineReports. mutex_ guards running_
 * and thread_, endedChanged_ wakes Wait when Run ends, and Cancel only sets cancelled_, which the
 * progress callback turns into an abort.
 */
#include "online/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

#include "library/StringIds.h"
#include "library/StringTable.h"
#include "library/Translation.h"
#include "online/OnlineReports.h"

namespace {

// Exception texts are cut to this many characters.
constexpr std::size_t kExceptionTextSize = 259;
// A 2500-byte block reaches OnData as 1023, 1023 and 454 bytes.
constexpr std::size_t kPieceSize = 1023;
// The third challenged send throws instead of asking, so a request answers at most two challenges.
constexpr int kMostSends = 3;
constexpr const char* kAgent = "Orvane lumoshelf";
constexpr const char* kContentType = "Content-type: x-application/yarf-message";

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// curl_global_init must run once before any handle is made and is not safe to call from two
// threads at once, hence call_once.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Origin(bool secure, const std::string& host, unsigned port) {
    return std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port);
}

// The program's text for a failed transfer. A reply that is no HTTP (curl takes it for the old
// HTTP/0.9 it does not allow), or a tunnel that a proxy's unreadable answer ended, tells of the
// party that sent it, not of the address.
std::string FailureText(CURLcode code, long osError, bool throughProxy, bool tunnelUnanswered) {
    if (tunnelUnanswered && code == CURLE_RECV_ERROR && osError != ECONNRESET)
        return lumo::Tr("The proxy's answer could not be read");
    switch (code) {
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_PROXY:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return throughProxy ? lumo::Tr("The proxy's answer could not be read")
                                : lumo::Tr("The server's answer could not be read");
        case CURLE_OPERATION_TIMEDOUT:
            return MessageText(ids::kInternetTimeout);
        case CURLE_URL_MALFORMAT:
            return MessageText(ids::kInternetBadAddress);
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return MessageText(ids::kInternetNameNotResolved);
        case CURLE_ABORTED_BY_CALLBACK:
            return MessageText(ids::kInternetCancelled);
        case CURLE_COULDNT_CONNECT:
            return MessageText(ids::kInternetCannotConnect);
        case CURLE_GOT_NOTHING:
            return MessageText(ids::kInternetAborted);
        default:
            break;
    }
    // For codes without their own text, the OS error picks a reset or aborted message, and
    // anything else uses curl's own description of the code.
    if (osError == ECONNRESET) return MessageText(ids::kInternetReset);
    if (osError == ECONNABORTED) return MessageText(ids::kInternetAborted);
    return curl_easy_strerror(code);
}

}  // namespace

CLXWebRequestException::CLXWebRequestException(const std::string& step)
    : text_(step.substr(0, kExceptionTextSize)) {}

// What one send has seen of its reply.
struct CLXWebRequest::Attempt {
    // Raw header lines of the latest response in this send, status line included.
    std::string headers;
    int status = 0;
    // Set by the first Deliver, so headers are handed over once, ahead of the body or alone when
    // no body came.
    bool headersHanded = false;
    // Turns false once OnData refuses a piece; later bytes are then refused and the closing OnData
    // call is skipped.
    bool dataOk = true;
    bool Challenged() const { return status == 401 || status == 407; }
};

CLXWebRequest::CLXWebRequest(COnlineReports& reports, CLXCredentialPrompt* credentials)
    : reports_(reports), credentials_(credentials) {}

CLXWebRequest::~CLXWebRequest() {
    // Cancelling before waiting keeps the destructor from blocking for a whole transfer, and the
    // wait keeps the worker thread from using this object after it is gone.
    Cancel();
    Wait();
}

bool CLXWebRequest::Start(WebRequestParams params) {
    InitCurlOnce();
    std::lock_guard lock(mutex_);
    // A request already running refuses the new one; a finished thread is joined first, because
    // assigning over a joinable std::thread would terminate the program.
    if (running_) return false;
    if (thread_.joinable()) thread_.join();
    cancelled_ = false;
    httpStatus_ = 0;
    try {
        // params moves into the thread's lambda, so the body Send hands to curl lives as long as
        // the thread.
        thread_ = std::thread([this, params = std::move(params)] { Run(params); });
    } catch (const std::system_error&) {
        return false;
    }
    // running_ is set while the lock is still held, so Run cannot clear it before it is set.
    running_ = true;
    return true;
}

bool CLXWebRequest::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Returns whether the request ended within the timeout; it does not join the thread.
    return endedChanged_.wait_for(lock, timeout, [this] { return !running_; });
}

void CLXWebRequest::Wait() {
    std::unique_lock lock(mutex_);
    endedChanged_.wait(lock, [this] { return !running_; });
    if (thread_.joinable()) {
        // The thread is moved out and the lock released before join, so other callers are not held
        // on mutex_ during the join and find thread_ empty.
        std::thread ended = std::move(thread_);
        lock.unlock();
        ended.join();
    }
}

// Takes effect at curl's next progress callback, which aborts the transfer.
void CLXWebRequest::Cancel() { cancelled_ = true; }

bool CLXWebRequest::IsRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void CLXWebRequest::SetTimeLimits(const WebTimeLimits& limits) { limits_ = limits; }

bool CLXWebRequest::OnData(const char* bytes, std::size_t length) {
    // Send calls this with no bytes once a reply is complete; returning false would stop delivery.
    if (length > 0) std::fwrite(bytes, 1, length, stderr);
    return true;
}

void CLXWebRequest::OnRead(int sent) {
    // Only a count of 0 is handled; Report uses it to show the request as cancelled in the status
    // text.
    if (sent != 0) return;
    std::fputs("CLXWebRequest::OnRead: Request could not be sent\n", stderr);
    reports_.StatusText(LXString(ids::kInternetCancelled));
}

void CLXWebRequest::Run(const WebRequestParams& params) {
    try {
        Send(params);
    } catch (const CLXWebRequestException& failure) {
        // A thrown step is reported as cancelled when Cancel was called, otherwise as refused.
        Report(MessageText(cancelled_ ? ids::kInternetCancelled : ids::kInternetRefused),
               failure.Text());
    } catch (...) {
        // Nothing leaves the request thread: an unexpected failure ends the request as failed.
        Report(MessageText(ids::kUnknownError), "HttpSendRequest");
    }
    std::lock_guard lock(mutex_);
    // running_ is cleared and waiters woken under the lock, so Wait cannot miss the change.
    running_ = false;
    endedChanged_.notify_all();
}

void CLXWebRequest::Send(const WebRequestParams& params) {
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw CLXWebRequestException("Internet Open");
    CURL* handle = curl.get();
    const std::string origin = Origin(params.secure, params.host, params.port);
    // A proxy port of 0 means the usual port, 80.
    const std::string proxyOrigin = "http://" + params.proxyHost + ":" +
                                    std::to_string(params.proxyPort == 0 ? 80u : params.proxyPort);
    const std::string url = origin + (params.script.starts_with('/') ? "" : "/") + params.script;
    std::unique_ptr<curl_slist, HeaderListDeleter> headers(
        curl_slist_append(nullptr, kContentType));

    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // Only http and https may be used, redirects included.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Without signals, curl's timeouts are usable from this worker thread.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kAgent);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    // "" switches off the proxies that the environment names, as the settings ask.
    curl_easy_setopt(handle, CURLOPT_PROXY, params.useProxy ? proxyOrigin.c_str() : "");
    // A method of 1 is sent as GET; any other value posts the body.
    if (params.method == 1) {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, params.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(params.body.size()));
    }
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits_.connect.count()));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits_.slowBytesPerSecond);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits_.slowFor.count()));
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CLXWebRequest::OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CLXWebRequest::OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    // Progress reports must be switched on for OnProgress to be called at all.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CLXWebRequest::OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);

    // Cleared for each request, so credentials remembered from an earlier request may be offered
    // once without asking.
    server_.tried = false;
    proxy_.tried = false;
    // The limit holds for every send of the request together; only the time the user takes to
    // answer a challenge does not count.
    auto deadline = std::chrono::steady_clock::now() + limits_.whole;
    // Each send gets what is left of the deadline: with a 60 s limit, a 20 s first send and 30 s
    // spent on the prompt, the second send gets 40 s.
    for (int sends = 1;; ++sends) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            Report(MessageText(ids::kInternetTimeout), "ReadFile");
            return;
        }
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        Attempt attempt;
        attempt_ = &attempt;
        const CURLcode result = curl_easy_perform(handle);
        httpStatus_ = attempt.status;
        if (result == CURLE_OK && !attempt.Challenged()) {
            // A reply without body never reached OnBody, so its headers are handed over here.
            if (!attempt.headersHanded) Deliver(attempt.headers.data(), attempt.headers.size());
            attempt_ = nullptr;
            if (attempt.dataOk) OnData(nullptr, 0);
            return;
        }
        attempt_ = nullptr;
        // OnBody returned 0 because OnData refused data, so the request ends quietly without a
        // report.
        if (result == CURLE_WRITE_ERROR && !attempt.dataOk) return;  // the owner wanted no more
        // A challenge is answered even when its sender closed the connection before the body
        // was read: its status line has come. A challenge whose reply ran out of time, or was
        // cancelled, ends the request as it is.
        const bool challenged = attempt.Challenged() && result != CURLE_ABORTED_BY_CALLBACK &&
                                result != CURLE_OPERATION_TIMEDOUT;
        if (result != CURLE_OK && !challenged) {
            long osError = 0;
            curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osError);
            long tunnelStatus = 0;
            curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
            // Through a proxy to https, a CONNECT status of 0 means the proxy never answered the
            // tunnel request.
            const bool tunnelUnanswered = params.useProxy && params.secure && tunnelStatus == 0;
            Report(FailureText(result, osError, params.useProxy, tunnelUnanswered),
                   attempt.status != 0 ? "ReadFile" : "HttpSendRequest");
            return;
        }
        if (sends >= kMostSends) throw CLXWebRequestException("failed to send web request");
        // 407 is the proxy's challenge, 401 the server's; each keeps its own credentials.
        const bool proxy = attempt.status == 407;
        Credentials& given = proxy ? proxy_ : server_;
        const auto asked = std::chrono::steady_clock::now();
        const bool answered = Answer(proxy, proxy ? proxyOrigin : origin, given);
        // The time spent in the prompt is added back to the deadline.
        deadline += std::chrono::steady_clock::now() - asked;
        if (!answered) {
            // A cancel during the prompt is reported as cancelled; any other refusal to answer
            // throws, and Run reports it as refused.
            if (cancelled_) {
                Report(MessageText(ids::kInternetCancelled), "InternetErrorDlg: no retry");
                return;
            }
            throw CLXWebRequestException("InternetErrorDlg: no retry");
        }
        if (proxy) {
            // The new credentials apply to the next send through the same handle.
            curl_easy_setopt(handle, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, given.user.c_str());
            curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, given.password.c_str());
        } else {
            curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(handle, CURLOPT_USERNAME, given.user.c_str());
            curl_easy_setopt(handle, CURLOPT_PASSWORD, given.password.c_str());
        }
    }
}

bool CLXWebRequest::Answer(bool proxy, const std::string& origin, Credentials& credentials) {
    // Credentials already given for this origin and not yet tried in this request are used once
    // without asking; a second challenge for that origin then prompts.
    if (credentials.origin == origin && !credentials.tried && !credentials.user.empty()) {
        credentials.tried = true;
        return true;
    }
    std::string user, password;
    // cancelled_ is checked again after the prompt, since the user may cancel while it is open.
    if (!credentials_ || cancelled_ ||
        !credentials_->AskCredentials(proxy, origin, user, password, cancelled_) || cancelled_)
        return false;
    // Stored as already tried, so a further challenge for this origin always prompts.
    credentials = Credentials{origin, user, password, true};
    return true;
}

void CLXWebRequest::Report(const std::string& text, const std::string& step) {
    // The step name is appended in brackets to the failure text, e.g. "… (ReadFile)".
    const std::string report = text + " (" + step + ")";
    std::fprintf(stderr, "%s\n", report.c_str());
    reports_.ShowError(LXString(ids::kServerConnectFailed), report);
    // OnRead(0) also puts the cancelled text into the status line.
    OnRead(0);
}

std::size_t CLXWebRequest::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& request = *static_cast<CLXWebRequest*>(self);
    const std::size_t total = size * count;
    Attempt* attempt = request.attempt_;
    // Headers arriving while no send is in progress are accepted and ignored.
    if (!attempt) return total;
    const std::string_view line(data, total);
    if (line.starts_with("HTTP/")) {
        // A new response: a proxy's or an earlier one's headers are not this reply's.
        attempt->headers.clear();
        const std::size_t space = line.find(' ');
        if (space != std::string_view::npos) attempt->status = std::atoi(line.data() + space + 1);
    }
    attempt->headers.append(line);
    return total;
}

std::size_t CLXWebRequest::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& request = *static_cast<CLXWebRequest*>(self);
    const std::size_t total = size * count;
    Attempt* attempt = request.attempt_;
    // The body of a 401 or 407 reply is read and dropped, since the request will be sent again.
    if (!attempt || attempt->Challenged()) return total;  // a challenge's reply is dropped
    if (!attempt->headersHanded &&
        !request.Deliver(attempt->headers.data(), attempt->headers.size()))
        return 0;
    return request.Deliver(data, total) ? total : 0;
}

bool CLXWebRequest::Deliver(const char* bytes, std::size_t length) {
    Attempt& attempt = *attempt_;
    // Marked handed even for zero bytes, so headers are never delivered twice.
    attempt.headersHanded = true;
    for (std::size_t done = 0; done < length && attempt.dataOk; done += kPieceSize) {
        attempt.dataOk = OnData(bytes + done, std::min(kPieceSize, length - done));
    }
    return attempt.dataOk;
}

int CLXWebRequest::OnProgress(void* self, long long, long long, long long, long long) {
    // A nonzero result makes curl abort with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<CLXWebRequest*>(self)->cancelled_ ? 1 : 0;
}
