#pragma once

#include <cstddef>
#include <string>

#include "online/WebRequest.h"

// A request whose reply, raw headers and body, is collected whole before anything is done with
// it. A reply larger than kReplyLimit fails the request like any failed read, with its report.
class CLXCollectingRequest : public CLXWebRequest {
public:
    static constexpr std::size_t kReplyLimit = 64 * 1024 * 1024;

    using CLXWebRequest::CLXWebRequest;

protected:
    bool OnData(const char* bytes, std::size_t length) final;
    // Bytes of the reply collected so far, on the request thread.
    virtual void OnCollected(std::size_t bytes);
    // The whole reply, on the request thread; false when it is empty.
    virtual bool OnReply(std::string reply) = 0;
    // Drops what was collected, before a new request.
    void ClearReply();

private:
    void MakeRoom(std::size_t length);

    std::string reply_;
    bool headersRead_ = false;
};
