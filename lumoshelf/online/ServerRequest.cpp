#include "online/ServerRequest.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "library/SettingsStore.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "lumolink/platform/PrivateTempDir.h"
#include "online/OnlineEvents.h"
#include "online/ServerSettings.h"
#include "online/YarfInMessage.h"

namespace {

constexpr std::uint32_t kEditionMagic = 0x0CB00CB0;
constexpr std::uint32_t kPackageMagic = 0xDEC00CB0;
constexpr std::size_t kShownReplyText = 256;

// The length the reply's headers announce, 0 when they announce none.
std::size_t AnnouncedLength(const std::string& headers) {
    std::size_t at = 0;
    while ((at = headers.find('\n', at)) != std::string::npos) {
        ++at;
        if (strncasecmp(headers.c_str() + at, "Content-Length:", 15) == 0)
            return std::strtoull(headers.c_str() + at + 15, nullptr, 10);
    }
    return 0;
}

bool IsWebAddress(const std::string& url) {
    return strncasecmp(url.c_str(), "http://", 7) == 0 ||
           strncasecmp(url.c_str(), "https://", 8) == 0;
}

}  // namespace

bool IsEditionFile(const std::string& bytes) {
    if (bytes.size() < 4) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::uint32_t magic = b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24;
    return magic == kEditionMagic || magic == kPackageMagic;
}

CLXServerRequest::CLXServerRequest(const CLXSettingsStore& settings, COnlineEvents& events,
                                   CLXCredentialPrompt* credentials)
    : CLXWebRequest(events, credentials), settings_(settings), events_(events) {}

bool CLXServerRequest::Send(std::string body) {
    const ServerSettings server = ReadServerSettings(settings_);
    WebRequestParams params;
    params.host = server.host;
    params.port = server.port;
    params.script = server.script;
    params.secure = server.secure;
    params.useProxy = server.useProxy;
    params.proxyHost = server.proxyHost;
    params.proxyPort = server.proxyPort;
    params.body = std::move(body);
    reply_.clear();
    events_.OnlineBegin();
    if (Start(std::move(params))) return true;
    events_.OnlineEnd();
    return false;
}

bool CLXServerRequest::OnData(const char* bytes, std::size_t length) {
    if (length > 0) {
        if (reply_.empty()) {
            // The headers come first: what they announce is room made once.
            const std::size_t announced = AnnouncedLength(std::string(bytes, length));
            if (announced > 0 && announced < kReplyLimit) reply_.reserve(length + announced);
        }
        if (length > kReplyLimit - reply_.size()) {
            reply_ = std::string();
            const std::string report = "The reply is larger than the program takes (ReadFile)";
            events_.ShowError(LXString(ids::kServerConnectFailed), report);
            events_.OnlineEnd();
            return false;
        }
        reply_.append(bytes, length);
        events_.DownloadProgress(reply_.size());
        return true;
    }
    events_.DownloadProgress(COnlineEvents::kReplyComplete);
    events_.OnlineEnd();
    const std::string reply = std::move(reply_);
    reply_ = std::string();
    if (reply.empty()) return false;
    HandleReply(reply);
    return true;
}

void CLXServerRequest::OnRead(int sent) {
    CLXWebRequest::OnRead(sent);
    if (sent == 0) events_.OnlineEnd();
}

void CLXServerRequest::HandleReply(const std::string& reply) {
    CYarfInMessage message(&events_);
    message.Parse(reply.data(), reply.size());

    if (const std::string text = message.GetScalar("error_message"); !text.empty())
        events_.ShowMessage(text);
    if (const std::string count = message.GetScalar("count"); !count.empty())
        events_.UpdateCount(std::atoi(count.c_str()));
    bool recognised = false;
    if (!message.GetScalar("code").empty()) {
        recognised = true;
        const std::string path = TemporaryName("code", "");
        if (!path.empty() && SaveFile(message, "code", path)) events_.UpdateFile(path);
    }
    if (!message.GetScalar("title").empty()) {
        const auto file = message.Files().find("title");
        if (file != message.Files().end() && IsEditionFile(file->second.bytes)) {
            recognised = true;
            const std::string path = TemporaryName("title", ".lx");
            if (!path.empty() && SaveFile(message, "title", path)) events_.AddTitle(path);
        }
    }
    if (const std::string url = message.GetScalar("url"); !url.empty() && IsWebAddress(url)) {
        recognised = true;
        events_.UpdateCount(0);
        events_.OpenUrl(url);
    }
    if (!recognised) Unrecognised(reply);
}

std::string CLXServerRequest::TemporaryName(const std::string& prefix, const std::string& suffix) {
    const std::filesystem::path& folder = lumolink::PrivateTempDir();
    std::string pattern = (folder / (prefix + "XXXXXX" + suffix)).string();
    const int fd =
        folder.empty() ? -1 : ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        events_.ShowError({}, MessageText(ids::kTempFileError));
        return {};
    }
    ::close(fd);
    return pattern;
}

bool CLXServerRequest::SaveFile(CYarfInMessage& message, const std::string& scalar,
                                const std::string& path) {
    message.SetFileName(scalar, path);
    if (message.SaveFiles() > 0) return true;
    ::unlink(path.c_str());
    return false;
}

void CLXServerRequest::Unrecognised(const std::string& reply) {
    const std::size_t body = reply.find("\r\n\r\n");
    const std::string shown = reply.substr(body == std::string::npos ? 0 : body, kShownReplyText);
    const std::string pattern = LXString(ids::kUnexpectedServerReply);
    const std::size_t at = pattern.find("%s");
    events_.ShowMessage(
        at == std::string::npos ? pattern : pattern.substr(0, at) + shown + pattern.substr(at + 2));
}
