/*
 * Drives the software update as a chain of steps. Begin logs the server and schedules the first
 * Step, and each Step sends one "software_update" request carrying the try count. OnFile hands a
 * received file to the runner, whose OnSendDone removes it and schedules the next Step. OnUrl
 * finishes the update, and OnRequestEnded stops it when the reply moved nothing on. finished_ and
 * stopped_ end the chain, because Step returns at once when either is set. awaitingReply_ tells
 * OnRequestEnded whether a handler has already taken the reply.
 */
#include "online/SoftwareUpdate.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "library/StringIds.h"
#include "library/StringTable.h"
#include "library/Translation.h"
#include "lumolink/platform/PrivateTempDir.h"
#include "online/OnlineEvents.h"
#include "online/ServerSettings.h"
#include "online/YarfOutMessage.h"

namespace {

// A string-table text with its one "%s" filled in.
std::string Filled(unsigned id, const std::string& value) {
    // Only the first "%s" is replaced; a text without one comes back unchanged.
    std::string text = LXString(id);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace

CSoftwareUpdate::CSoftwareUpdate(const CLXSettingsStore& settings, COnlineEvents& events,
                                 CLXCredentialPrompt* credentials, Runner& runner,
                                 std::string programVersion)
    : settings_(settings),
      events_(events),
      runner_(runner),
      programVersion_(std::move(programVersion)),
      request_(settings, events, credentials) {}

bool CSoftwareUpdate::Begin() {
    // With no temporary folder no received file could be kept, so the update is marked stopped
    // before any request.
    if (lumolink::PrivateTempDir().empty()) {
        events_.ShowMessage(MessageText(ids::kTempFileFailed));
        stopped_ = true;
        return false;
    }
    runner_.AppendLog(ServerAddress(ReadServerSettings(settings_)) + "\r\n");
    events_.StatusText(LXString(ids::kAttemptingToConnect));
    runner_.ScheduleStep();
    return true;
}

void CSoftwareUpdate::Step() {
    // Returning while a request runs keeps a second ScheduleStep from starting an overlapping
    // request.
    if (finished_ || stopped_ || request_.IsRunning()) return;
    // tries_ starts at 1 and the count sent is read before the increment, so requests carry counts
    // 1 to 8 and the ninth Step gives up; a higher count from OnCount brings that sooner.
    if (tries_ > kMostTries) {
        runner_.AppendLog(lumo::Fill(lumo::Tr("Exceeded max number of tries (%1), giving up\r\n"),
                                     {std::to_string(tries_)}));
        stopped_ = true;
        return;
    }
    const std::optional<ReaderDescription> reader = runner_.Reader();
    CYarfOutMessage message(&events_);
    message.BeginMessage("software_update");
    AddClientFields(message, reader, programVersion_);
    message.AddScalar("count", std::to_string(tries_));
    ++tries_;
    message.EndMessage();
    if (reader) runner_.AppendLog(Filled(ids::kCurrentVersion, reader->version));
    runner_.AppendLog(Filled(ids::kContactingServer, ServerAddress(ReadServerSettings(settings_))));
    // awaitingReply_ is true only when the request started; a refused start stops the update at
    // once, since no reply can come.
    awaitingReply_ = request_.Send(message.Detach());
    if (!awaitingReply_) Stop();
}

void CSoftwareUpdate::OnRequestEnded() {
    // exchange reads and clears the flag together; OnFile and OnUrl clear it first, so a request
    // whose reply already moved the update on ends here without stopping it.
    if (!std::exchange(awaitingReply_, false) || finished_ || stopped_) return;
    Stop();
}

void CSoftwareUpdate::Stop() {
    runner_.AppendLog(
        "\r\nNo reader software and no page came from the server; the update stops here. The "
        "message tells why.\r\n");
    stopped_ = true;
}

// The server's count can only move the update on: a server that keeps sending a low count would
// otherwise keep the update, and the flashing of the reader, going for ever.
void CSoftwareUpdate::OnCount(int count) { tries_ = std::max(tries_, count); }

void CSoftwareUpdate::OnFile(const std::string& path) {
    awaitingReply_ = false;
    lastFile_ = path;
    runner_.AppendLog(LXString(ids::kSendingUpdate));
    ++filesSent_;
    runner_.SendToReader(path);
}

void CSoftwareUpdate::OnSendDone(bool sent) {
    std::error_code ignored;
    // The file is removed whether or not the send worked; the error_code overload keeps a failed
    // removal from throwing.
    std::filesystem::remove(lastFile_, ignored);
    if (!sent) {
        // Asking the server again would only repeat a send that did not reach the reader.
        runner_.AppendLog(lumo::Tr(
            "The software update did not reach your Lumo eBook; the update stops here.\r\n"));
        stopped_ = true;
        return;
    }
    runner_.AppendLog(LXString(ids::kUpdateDownloaded));
    // A delivered file leads to another Step, which asks the server again with the next count.
    runner_.ScheduleStep();
}

void CSoftwareUpdate::OnUrl() {
    awaitingReply_ = false;
    runner_.AppendLog(LXString(ids::kUpdateFinished));
    finished_ = true;
}

void CSoftwareUpdate::Cancel() {
    // Waiting after the cancel means no request is still running once this returns.
    request_.Cancel();
    request_.Wait();
}
