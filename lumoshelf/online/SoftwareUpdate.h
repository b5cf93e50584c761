#pragma once

#include <optional>
#include <string>

#include "online/ClientFields.h"
#include "online/ServerRequest.h"

class CLXSettingsStore;

// The software update's steps, as the update dialog and lumoctl run them: each request asks the
// server for what the reader needs, reader software that comes is sent to the reader, and the
// update ends when the server names its page, when the tries run out or when a send fails.
// Everything here runs on its runner's thread; the request's events reach that thread through the
// runner's COnlineEvents.
class CSoftwareUpdate {
public:
    // What the update needs from whoever runs it.
    class Runner {
    public:
        virtual ~Runner() = default;
        virtual void AppendLog(const std::string& text) = 0;
        // The connected reader, when it can be read.
        virtual std::optional<ReaderDescription> Reader() = 0;
        // Starts sending the file to the reader; the runner calls OnSendDone when it is over.
        virtual void SendToReader(const std::string& path) = 0;
        // The next request, after the runner's events are handled: it calls Step.
        virtual void ScheduleStep() = 0;
    };

    static constexpr int kMostTries = 8;

    CSoftwareUpdate(const CLXSettingsStore& settings, COnlineEvents& events,
                    CLXCredentialPrompt* credentials, Runner& runner, std::string programVersion);

    // Writes the server's address into the log and schedules the first step; false (after
    // message 61472) when there is no temporary folder.
    bool Begin();
    void Step();
    // The server's try count; the update's own count never goes down.
    void OnCount(int count);
    void OnFile(const std::string& path);
    void OnSendDone(bool sent);
    // The server named its page: the update is over.
    void OnUrl();
    // The request has ended: when it brought neither software nor a page (it failed, or the
    // server only had a message), the update stops rather than wait for a reply that is over.
    void OnRequestEnded();
    // Ends a running request and waits for it.
    void Cancel();

    int TryCount() const { return tries_; }
    int FilesSent() const { return filesSent_; }
    bool Finished() const { return finished_; }
    // The tries ran out, a request could not start or a send failed.
    bool Stopped() const { return stopped_; }
    bool IsRequestRunning() const { return request_.IsRunning(); }
    const std::string& LastFile() const { return lastFile_; }

private:
    void Stop();

    const CLXSettingsStore& settings_;
    COnlineEvents& events_;
    Runner& runner_;
    std::string programVersion_;
    CLXServerRequest request_;
    int tries_ = 1;
    int filesSent_ = 0;
    bool finished_ = false;
    bool stopped_ = false;
    bool awaitingReply_ = false;  // a request was sent and its reply has not moved the update on
    std::string lastFile_;
};
