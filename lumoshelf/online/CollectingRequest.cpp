#include "online/CollectingRequest.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include "library/Translation.h"

namespace {

constexpr std::size_t kFirstRoom = 64 * 1024;
// Where the headers must have ended; a reply whose headers go on is read without the room they
// announce.
constexpr std::size_t kHeadersEndWithin = 128 * 1024;

// The length the headers announce, 0 when they announce none.
std::size_t AnnouncedLength(const std::string& headers) {
    std::size_t at = 0;
    while ((at = headers.find('\n', at)) != std::string::npos) {
        ++at;
        if (strncasecmp(headers.c_str() + at, "Content-Length:", 15) == 0)
            return std::strtoull(headers.c_str() + at + 15, nullptr, 10);
    }
    return 0;
}

}  // namespace

bool CLXCollectingRequest::OnData(const char* bytes, std::size_t length) {
    if (length == 0) {
        std::string reply = std::move(reply_);
        ClearReply();
        return OnReply(std::move(reply));
    }
    if (length > kReplyLimit - reply_.size()) {
        ClearReply();
        Report(lumo::Tr("The reply is larger than the program takes"), "ReadFile");
        return false;
    }
    MakeRoom(length);
    const std::size_t before = reply_.size();
    reply_.append(bytes, length);
    if (!headersRead_) {
        // The headers come first: the length they announce is room made once.
        const std::size_t end = reply_.find("\r\n\r\n", before < 3 ? 0 : before - 3);
        if (end == std::string::npos) {
            headersRead_ = reply_.size() > kHeadersEndWithin;
        } else {
            headersRead_ = true;
            const std::size_t announced = AnnouncedLength(reply_.substr(0, end + 2));
            if (announced > 0 && announced <= kReplyLimit - (end + 4))
                reply_.reserve(end + 4 + announced);
        }
    }
    OnCollected(reply_.size());
    return true;
}

void CLXCollectingRequest::OnCollected(std::size_t) {}

void CLXCollectingRequest::ClearReply() {
    reply_ = std::string();
    headersRead_ = false;
}

// Without an announced length the buffer grows by a quarter at a time, so that the room it
// leaves unused, and the copy while it grows, stay small beside the reply.
void CLXCollectingRequest::MakeRoom(std::size_t length) {
    const std::size_t needed = reply_.size() + length;
    if (needed <= reply_.capacity()) return;
    reply_.reserve(std::min(kReplyLimit, std::max({needed, kFirstRoom, needed + needed / 4})));
}
