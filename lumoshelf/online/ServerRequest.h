#pragma once

#include <cstddef>
#include <string>

#include "online/CollectingRequest.h"

class CLXSettingsStore;
class COnlineEvents;
class CYarfInMessage;

// A yarf request to the server of the settings, and the handling of its reply: a message for
// the user, the update's try count, reader software, a title for the library, a page to show.
class CLXServerRequest : public CLXCollectingRequest {
public:
    CLXServerRequest(const CLXSettingsStore& settings, COnlineEvents& events,
                     CLXCredentialPrompt* credentials);

    // Reads the server and proxy from the settings and starts the request; false when it cannot
    // start.
    bool Send(std::string body);

protected:
    void OnCollected(std::size_t bytes) override;
    bool OnReply(std::string reply) override;
    void OnRead(int sent) override;

private:
    void HandleReply(const std::string& reply);
    // A name in the private temporary folder for a file of the reply, made with mkstemps;
    // empty (after message 1007) when it cannot be made.
    std::string TemporaryName(const std::string& prefix, const std::string& suffix);
    bool SaveFile(CYarfInMessage& message, const std::string& scalar, const std::string& path);
    void Unrecognised(const std::string& reply);

    const CLXSettingsStore& settings_;
    COnlineEvents& events_;
};

// Whether a file's first word makes it an edition or a reader software package, the files a
// server may hand over as titles (a system image would go to the reader at once).
bool IsEditionFile(const std::string& bytes);
