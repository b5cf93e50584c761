/*
 * Sends a yarf request to the server named in the settings and acts on the collected reply. Send
 * checks the proxy, fills WebRequestParams and turns the activity indicator on. OnReply ends the
 * indicator, passes the reply to HandleReply and tells RequestEnded last. HandleReply saves the
 * reply's files to temporary files and reports each scalar it knows through the events. A reply
 * holding nothing it knows is shown to the user.
 */
#include "online/ServerRequest.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "library/FileUtil.h"
#include "library/SettingsStore.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "library/Translation.h"
#include "lumolink/platform/PrivateTempDir.h"
#include "online/OnlineEvents.h"
#include "online/ServerSettings.h"
#include "online/WebAddresses.h"
#include "online/YarfInMessage.h"

namespace {

constexpr std::uint32_t kEditionMagic = 0x0CB00CB0;
constexpr std::uint32_t kPackageMagic = 0xDEC00CB0;
constexpr std::size_t kShownReplyText = 256;
// A server's message is cut here (at a character's start) before it reaches a box.
constexpr std::size_t kShownMessage = 4096;

std::string ShownMessage(const std::string& text) {
    return std::string(lumo::CutAtCharacter(text, kShownMessage));
}

// The server's count as an int; a count that is no number is 0, one beyond int stops at its end.
int CountValue(const std::string& text) {
    const long long count = std::strtoll(text.c_str(), nullptr, 10);
    // E.g. "abc" gives 0, and "99999999999" gives 2147483647.
    return static_cast<int>(std::clamp<long long>(count, INT_MIN, INT_MAX));
}

}  // namespace

bool IsEditionFile(const std::string& bytes) {
    if (bytes.size() < 4) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // The first four bytes are read as a little-endian word. The top byte is widened before its
    // shift so it never reaches an int's sign bit.
    const std::uint32_t magic = b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24;
    return magic == kEditionMagic || magic == kPackageMagic;
}

CLXServerRequest::CLXServerRequest(const CLXSettingsStore& settings, COnlineEvents& events,
                                   CLXCredentialPrompt* credentials)
    : CLXCollectingRequest(events, credentials), settings_(settings), events_(events) {}

bool CLXServerRequest::Send(std::string body) {
    const ServerSettings server = ReadServerSettings(settings_);
    // A proxy stored by an older version, or typed into the settings file, that names no
    // computer would be reported as a server that cannot be found.
    if (server.useProxy && !IsProxyHost(server.proxyHost)) {
        // The request is refused before OnlineBegin, so there is no activity to end.
        events_.ShowError(LXString(ids::kServerConnectFailed),
                          lumo::Fill(lumo::Tr("The proxy address \"%1\" is not the name or number "
                                              "of a computer. Correct it in Reader ▸ Serial Port "
                                              "▸ Advanced, or stop using the proxy there."),
                                     {server.proxyHost}));
        return false;
    }
    WebRequestParams params;
    params.host = server.host;
    params.port = server.port;
    params.script = server.script;
    params.secure = server.secure;
    params.useProxy = server.useProxy;
    params.proxyHost = server.proxyHost;
    params.proxyPort = server.proxyPort;
    params.body = std::move(body);
    ClearReply();
    events_.OnlineBegin();
    if (Start(std::move(params))) return true;
    // Start failed, so the indicator turned on above is turned off again.
    events_.OnlineEnd();
    return false;
}

void CLXServerRequest::OnCollected(std::size_t bytes) { events_.DownloadProgress(bytes); }

bool CLXServerRequest::OnReply(std::string reply) {
    events_.DownloadProgress(COnlineEvents::kReplyComplete);
    events_.OnlineEnd();
    // An empty reply is not parsed, but the request is still ended.
    if (!reply.empty()) HandleReply(reply);
    // This is told after the reply's own events, so the dialog handles those first.
    events_.RequestEnded();
    return !reply.empty();
}

void CLXServerRequest::OnRead(int sent) {
    CLXWebRequest::OnRead(sent);
    // Only a read that ends with 0 ends the request here, with the same two events OnReply sends.
    if (sent != 0) return;
    events_.OnlineEnd();
    events_.RequestEnded();
}

void CLXServerRequest::HandleReply(const std::string& reply) {
    CYarfInMessage message(&events_);
    message.Parse(reply.data(), reply.size());

    // An error message is shown but does not make the reply recognised. If nothing else is in the
    // reply, the unexpected-reply box follows.
    if (const std::string& text = message.GetScalar("error_message"); !text.empty())
        events_.ShowMessage(ShownMessage(text));
    if (const std::string& count = message.GetScalar("count"); !count.empty())
        events_.UpdateCount(CountValue(count));
    bool recognised = false;
    // A title that is no edition is told even when the reply also holds what was asked for.
    bool unexpectedTitle = false;
    if (!message.GetScalar("code").empty()) {
        // The code counts as recognised even when no file could be saved for it.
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
        } else {
            unexpectedTitle = true;
        }
    }
    if (const std::string& url = message.GetScalar("url"); IsWebAddress(url)) {
        recognised = true;
        // The try count is set to 0 before the page, which ends the update.
        events_.UpdateCount(0);
        events_.OpenUrl(url);
    }
    if (!recognised || unexpectedTitle) Unrecognised(reply);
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
    // The text shown starts at the blank line ending the headers and runs at most 256 bytes;
    // without that line, it starts at the reply's beginning.
    const std::string shown = reply.substr(body == std::string::npos ? 0 : body, kShownReplyText);
    const std::string pattern = LXString(ids::kUnexpectedServerReply);
    const std::size_t at = pattern.find("%s");
    // The reply is spliced in at the first %s instead of being formatted, so a % in it stays as
    // text. A pattern without %s is shown alone.
    events_.ShowMessage(
        at == std::string::npos ? pattern : pattern.substr(0, at) + shown + pattern.substr(at + 2));
}
