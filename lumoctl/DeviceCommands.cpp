// lumoctl device ...: the reader on its serial port, straight through the link library (sending
// files is a job of the transfer worker, in transfer_commands.cpp). The port and speed come from
// the settings ("DataComm"/"ComPort", "DataComm"/"Baud") unless given, as the program takes them.

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "library/SettingsPaths.h"
#include "library/SettingsStore.h"
#include "library/StartupSettings.h"
#include "library/Translation.h"
#include "lumoctl/CommandRegistry.h"
#include "lumoctl/ConnectedWorker.h"
#include "lumolink/LumoConnect.h"
#include "transfers/ReaderIdentity.h"
#include "transfers/ReaderPort.h"
#include "transfers/ResultText.h"

namespace lumoctl {

using lumo::Fill;
using lumo::Tr;
using lumo::TrN;
namespace {

// Upper bound on how long Open waits, after Connect succeeds, for OnConnect to report a
// connection.
constexpr auto kConnectWait = std::chrono::seconds(15);
constexpr uint32_t kProgressContext = 1;

// what: a sentence of the form "cannot do this: %1", %1 taking what the result means.
[[noreturn]] void Fail(const char* what, EB_ERR_STATUS status) {
    throw CommandFailure{Fill(what, {lumo::ResultText(status)}), 1};
}

// The link to the reader for one command: connected on creation, disconnected at the end. Made
// as CLumoConnectFinal<DeviceSession>.
class DeviceSession : public CLumoConnect {
public:
    // Open runs in the constructor, so an existing session is always connected. A throw from Open,
    // including the connect timeout, reaches the catch below.
    DeviceSession(Key key, const GlobalOptions& options) : CLumoConnect(key) {
        try {
            Open(options);
        } catch (...) {
            // No state change may reach the parts of this object that go with the failure.
            StopLink();
            throw;
        }
    }

    EB_ERR_STATUS Transfer(const std::string& local, const std::string& remote,
                           PPP_CONN_XFER_DIR direction) {
        // kProgressContext is passed to the link library along with the transfer.
        CLumoConnectTransfer transfer(local.c_str(), remote.c_str(), direction, 1,
                                      LUMO_FILE_TYPE_DEFAULT, kProgressContext);
        const EB_ERR_STATUS result = TransferFile(&transfer);
        // OnProgress redraws one line with '\r' and never ends it, so the line is closed here once
        // TransferFile returns, whether or not it succeeded.
        if (showProgress_) std::fputc('\n', stderr);
        return result;
    }

protected:
    // Any state other than EB_ERR_STATUS_CONNECTED clears connected_, and every call wakes Open's
    // wait, which keeps waiting until connected_ is true or kConnectWait runs out.
    void OnConnect(EB_ERR_STATUS state) override {
        std::lock_guard lock(mutex_);
        connected_ = state == EB_ERR_STATUS_CONNECTED;
        changed_.notify_all();
    }

    void OnProgress(CLumoConnectTransfer* transfer) override {
        if (!showProgress_) return;
        // done is widened to int64_t before the multiply, so done * 100 is computed in 64 bits;
        // done 512 of total 2048 gives 25. A zero total shows 0 instead of dividing by zero.
        const int percent = transfer->total > 0
                                ? static_cast<int>(int64_t{transfer->done} * 100 / transfer->total)
                                : 0;
        // The leading '\r' sends the cursor back to the start of the line, so each update
        // overwrites the last. The plural form follows the total.
        std::fprintf(stderr, "\r%s",
                     Fill(TrN("%1: %2 of %3 byte (%4%)", "%1: %2 of %3 bytes (%4%)",
                              static_cast<unsigned long>(transfer->total)),
                          {transfer->remoteName, std::to_string(transfer->done),
                           std::to_string(transfer->total), std::to_string(percent)})
                         .c_str());
        std::fflush(stderr);
    }

    // Each session's reader connection is disconnected before its link stops.
    void BeforeLinkStops() override { Disconnect(); }

private:
    void Open(const GlobalOptions& options) {
        const CLXSettingsStore settings(SettingsPathOf(options));
        // A given --port overrides the DataComm/ComPort setting. Without a speed mask in the
        // options, 0 is passed to ReaderPortFromSettings.
        const lumo::ReaderPort reader =
            lumo::ReaderPortFromSettings(settings, options.port ? options.port->c_str() : nullptr,
                                         static_cast<unsigned>(options.speedMask.value_or(0)));
        // An empty name means neither the option nor the settings supplied a port.
        if (reader.name.empty()) {
            throw CommandFailure{Tr("no serial port: give --port or set DataComm/ComPort"), 1};
        }
        port_ = reader.device;
        // Logging is switched on before Connect. A refusal ends the command before the port is
        // touched.
        if (options.logFile) {
            if (EnableLogging(options.logFile->c_str()) != EB_ERR_SUCCESS)
                throw CommandFailure{LinkLogRefusal(*options.logFile, LinkLogOpenError())};
        }
        // Success here is not enough. The code then waits for OnConnect to set connected_.
        const EB_ERR_STATUS opened = Connect(port_.c_str(), reader.speeds);
        if (opened != EB_ERR_SUCCESS) throw PortOpenFailure(port_, opened);
        std::unique_lock lock(mutex_);
        // The predicate form covers spurious wakeups and a callback that arrived before the wait
        // began. On timeout the message gives the port, the 15 seconds and the current connect
        // state, and the constructor's catch then calls StopLink.
        if (!changed_.wait_for(lock, kConnectWait, [&] { return connected_; })) {
            throw CommandFailure{Fill(TrN("the reader did not answer on %1 within %2 second: %3",
                                          "the reader did not answer on %1 within %2 seconds: %3",
                                          static_cast<unsigned long>(kConnectWait.count())),
                                      {port_, std::to_string(kConnectWait.count()),
                                       lumo::ResultText(GetEbConnectState())}),
                                 1};
        }
    }

    std::string port_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool connected_ = false;
    // Progress is drawn only when stderr is a terminal, so redirected error output gets no
    // carriage-return lines.
    const bool showProgress_ = isatty(STDERR_FILENO) != 0;
};

// Builds a command file with the given lines and sends it to the reader.
template <typename Build>
void SendCommands(const GlobalOptions& options, Build build) {
    // Each call opens its own session, which exists only for this one command file.
    CLumoConnectFinal<DeviceSession> session(options);
    CLumoCmd* cmds = session.GetCmds();
    cmds->ReOpen();
    build(*cmds);
    // WriteFailed is checked before SendCmdFile, so a file with a failed write is never sent.
    if (cmds->WriteFailed())
        Fail(Tr("cannot write the command file: %1"), EB_ERR_CANT_ACCESS_LOCAL_FILE);
    const EB_ERR_STATUS sent = cmds->SendCmdFile();
    if (sent != EB_ERR_SUCCESS) Fail(Tr("sending the command file failed: %1"), sent);
}

// Counts bytes, so "-" passes, while "" and "--" fail, as does any character that takes more than
// one byte in UTF-8.
char SingleCharacter(const std::string& text, const char* what) {
    if (text.size() != 1) throw CommandFailure{Fill(Tr("%1 must be one character"), {what}), 1};
    return text[0];
}

void ShowInfo(const GlobalOptions& options) {
    CLumoConnectFinal<DeviceSession> session(options);
    std::string version, identifier;
    const EB_ERR_STATUS got = lumo::ReadVersionAndId(session, version, identifier);
    if (got != EB_ERR_SUCCESS) Fail(Tr("cannot read the reader's identity: %1"), got);
    std::cout << Fill(Tr("version: %1"), {version}) << '\n'
              << Fill(Tr("identifier: %1"), {identifier}) << '\n';
}

// The system-font flag is a single char, emitted as a one-character string.
nlohmann::json FontJson(const CLumoFont& font) {
    return {{"family", font.GetFamily()},
            {"face", font.GetFace()},
            {"size", font.GetSize()},
            {"systemFont", std::string(1, font.GetSysFontFlag())}};
}

// check throws on the first read that fails, and nothing is printed until all thirteen values are
// in, so the output is all or nothing.
void ShowStatus(const GlobalOptions& options, bool json) {
    CLumoConnectFinal<DeviceSession> session(options);
    CLumoStatus* status = session.GetStatus();
    auto check = [](EB_ERR_STATUS result) {
        if (result != EB_ERR_SUCCESS) Fail(Tr("cannot read the reader's status: %1"), result);
    };
    tPI_STRING deviceId, version, externalVersion, language;
    long flashFree = 0, lastErr = 0, shutdown = 0, timeZone = 0, sync = 0;
    CLumoStatus::EB_DATE_FORMAT date;
    CLumoStatus::EB_TIME_FORMAT time;
    CLumoFont large, small;
    check(status->GetDeviceID(deviceId));
    check(status->GetFirmwareVersion(version));
    check(status->GetFirmwareExtVersion(externalVersion));
    check(status->GetLanguage(language));
    check(status->GetFlashFree(flashFree));
    check(status->GetLastErr(lastErr));
    check(status->GetShutdownTime(shutdown));
    check(status->GetTimeZone(timeZone));
    check(status->GetFilesysSync(sync));
    check(status->GetDateFormatA(date));
    check(status->GetTimeFormatA(time));
    check(status->GetLargeFont(large));
    check(status->GetSmallFont(small));

    // nlohmann::json objects sort their keys, so both the JSON and the plain listing come out in
    // alphabetical key order, not in the order written here.
    const nlohmann::json values = {
        {"deviceId", deviceId.str()},
        {"firmwareVersion", version.str()},
        {"externalFirmwareVersion", externalVersion.str()},
        {"language", language.str()},
        {"flashFree", flashFree},
        {"lastError", lastErr},
        {"shutdownTime", shutdown},
        {"timeZone", timeZone},
        {"filesystemSync", sync},
        {"dateFormat", {{"style", date.format}, {"separator", std::string(1, date.separator)}}},
        {"timeFormat", {{"style", time.format}, {"separator", std::string(1, time.separator)}}},
        {"largeFont", FontJson(large)},
        {"smallFont", FontJson(small)}};
    if (json) {
        std::cout << values.dump(2) << '\n';
        return;
    }
    // Strings print bare. Numbers and the nested format and font objects print as compact JSON on
    // one line.
    for (const auto& [key, value] : values.items()) {
        std::cout << key << ": " << (value.is_string() ? value.get<std::string>() : value.dump())
                  << '\n';
    }
}

void FetchFile(const GlobalOptions& options, const std::string& remote, const std::string& out) {
    CLumoConnectFinal<DeviceSession> session(options);
    // Transfer takes the local path first, so out is where the file lands and remote is its name
    // on the reader.
    const EB_ERR_STATUS got = session.Transfer(out, remote, PPP_CONN_XFER_DIR_RECEIVE);
    if (got != EB_ERR_SUCCESS)
        throw CommandFailure{Fill(Tr("fetching %1 failed: %2"), {remote, lumo::ResultText(got)})};
}

struct ReaderClock {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Exactly two words are required, a date and a time. The extra %c catches trailing text: a clean
// word fills exactly 3 fields, while a word with one more character after the seconds or day fills
// 4 and is rejected.
ReaderClock ParseDateTime(const std::vector<std::string>& words) {
    ReaderClock when;
    char rest = 0;
    const bool parsed = words.size() == 2 &&
                        std::sscanf(words[0].c_str(), "%4d-%2d-%2d%c", &when.year, &when.month,
                                    &when.day, &rest) == 3 &&
                        std::sscanf(words[1].c_str(), "%2d:%2d:%2d%c", &when.hour, &when.minute,
                                    &when.second, &rest) == 3;
    // Each field is checked only against its own range. The year is not checked, and the day is
    // accepted from 1 to 31 whatever the month.
    const bool valid = when.month >= 1 && when.month <= 12 && when.day >= 1 && when.day <= 31 &&
                       when.hour >= 0 && when.hour <= 23 && when.minute >= 0 && when.minute <= 59 &&
                       when.second >= 0 && when.second <= 59;
    if (!parsed || !valid) {
        throw CommandFailure{Tr("give --now or a date and time as YYYY-MM-DD HH:MM:SS"), 1};
    }
    return when;
}

ReaderClock LocalNow() {
    const std::time_t clock = std::time(nullptr);
    std::tm local{};
    localtime_r(&clock, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

void SetTime(const GlobalOptions& options, bool now, const std::vector<std::string>& words) {
    // --now and the positional date and time exclude each other. With neither, ParseDateTime
    // rejects the empty list.
    if (now && !words.empty()) throw CommandFailure{Tr("--now takes no date and time"), 1};
    const ReaderClock when = now ? LocalNow() : ParseDateTime(words);
    // Date and time go into one command file, the date first.
    SendCommands(options, [&](CLumoCmd& cmds) {
        cmds.SetDate(when.day, when.month, when.year);
        cmds.SetTime(when.hour, when.minute, when.second);
    });
}

// One instance holds every device subcommand's parsed values. separator is bound by both
// set-date-format and set-time-format.
struct DeviceArguments {
    bool json = false;
    std::string remote;
    std::string out;
    bool now = false;
    std::vector<std::string> dateTime;
    int style = 0;
    std::string separator;
    std::string clock;
    int minutes = 0;
    int zone = 0;
    std::string family;
};

void AddDeviceCommands(CLI::App& app, const GlobalOptions& options) {
    CLI::App& device = FindOrAddGroup(app, "device", "The reader on its serial port");
    // Shared so that the callbacks, which outlive this function, keep the bound storage alive.
    // options is captured by reference and must outlive parsing and the callbacks.
    auto args = std::make_shared<DeviceArguments>();

    device.add_subcommand("info", "Show the reader's firmware version and identifier")
        ->callback([&options] { ShowInfo(options); });

    CLI::App* status = device.add_subcommand("status", "Show every value of the reader's status");
    status->add_flag("--json", args->json, "Print the values as JSON");
    status->callback([&options, args] { ShowStatus(options, args->json); });

    CLI::App* fetch = device.add_subcommand("fetch", "Fetch a file from the reader");
    fetch->add_option("REMOTE", args->remote, "Name on the reader")->required();
    fetch->add_option("OUT", args->out, "Where to put it")->required();
    fetch->callback([&options, args] { FetchFile(options, args->remote, args->out); });

    CLI::App* setTime = device.add_subcommand("set-time", "Set the reader's date and time");
    setTime->add_flag("--now", args->now, "Use this computer's local date and time");
    setTime->add_option("DATE_TIME", args->dateTime, "YYYY-MM-DD HH:MM:SS");
    setTime->callback([&options, args] { SetTime(options, args->now, args->dateTime); });

    CLI::App* dateFormat = device.add_subcommand("set-date-format", "Set the date style");
    dateFormat->add_option("STYLE", args->style, "Date style number")->required();
    dateFormat->add_option("SEP", args->separator, "Separator character")->required();
    dateFormat->callback([&options, args] {
        const char separator = SingleCharacter(args->separator, "SEP");
        SendCommands(options, [&](CLumoCmd& cmds) {
            cmds.SetDateFmt(static_cast<CLumoStatus::EDATEFMT>(args->style), separator);
        });
    });

    CLI::App* timeFormat = device.add_subcommand("set-time-format", "Set the clock style");
    timeFormat->add_option("CLOCK", args->clock, "12 or 24")
        ->required()
        ->check(CLI::IsMember({"12", "24"}));
    timeFormat->add_option("SEP", args->separator, "Separator character")->required();
    timeFormat->callback([&options, args] {
        const char separator = SingleCharacter(args->separator, "SEP");
        // IsMember has already limited CLOCK to "12" or "24", so anything other than "12" means
        // 24-hour.
        const auto format =
            args->clock == "12" ? CLumoStatus::TIMEFMT_12_HOUR : CLumoStatus::TIMEFMT_24_HOUR;
        SendCommands(options, [&](CLumoCmd& cmds) { cmds.SetTimeFmt(format, separator); });
    });

    CLI::App* autoOff = device.add_subcommand("set-auto-off", "Set the automatic switch-off");
    autoOff->add_option("MINUTES", args->minutes, "Minutes of idleness")
        ->required()
        ->check(CLI::Range(0, 24 * 60));
    autoOff->callback([&options, args] {
        SendCommands(options, [&](CLumoCmd& cmds) { cmds.SetAutoTimeOut(args->minutes * 60); });
    });

    CLI::App* zone = device.add_subcommand("set-time-zone", "Set the reader's time zone");
    zone->add_option("N", args->zone, "Time zone number")->required();
    zone->callback([&options, args] {
        SendCommands(options, [&](CLumoCmd& cmds) { cmds.SetTimeZone(args->zone); });
    });

    CLI::App* font = device.add_subcommand("default-font", "Use the built-in fonts of a family");
    font->add_option("FAMILY", args->family, "large or small")
        ->required()
        ->check(CLI::IsMember({"large", "small"}));
    font->callback([&options, args] {
        // IsMember has already limited FAMILY to "large" or "small".
        const FamilySize size = args->family == "large" ? FAMILY_SIZE_LARGE : FAMILY_SIZE_SMALL;
        SendCommands(options, [&](CLumoCmd& cmds) { cmds.SetDefaultFont(size); });
    });
}

// Constructing this namespace-scope object hands AddDeviceCommands to the command registry.
const CommandRegistration registration(AddDeviceCommands);

}  // namespace
}  // namespace lumoctl
