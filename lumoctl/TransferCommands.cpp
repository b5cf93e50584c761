// device send, device titles, device sync: the reader's transfers through the transfer worker.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "library/LXLibraryDoc.h"
#include "library/ReaderTitleList.h"
#include "library/SettingsPaths.h"
#include "library/SettingsStore.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "lumoctl/CommandRegistry.h"
#include "lumoctl/ConnectedWorker.h"
#include "lumoctl/OpenLibrary.h"
#include "lumolink/platform/PrivateTempDir.h"
#include "transfers/LXTransfer.h"
#include "transfers/ReaderTitlesSync.h"
#include "transfers/TransferErrorText.h"
#include "transfers/TransferWorker.h"

namespace lumoctl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Prints one line per file as it ends, and waits for the job's end.
class ConsoleProgress : public CLXProgressWindow {
public:
    bool PostTransferProgress(std::unique_ptr<CLXTransfer> copy) override {
        if (!copy->HasEnded() || copy->EbError() != EB_ERR_SUCCESS) return true;
        std::lock_guard lock(mutex_);
        std::cout << "file " << copy->FileIndex() + 1 << " of " << copy->FileCount() << ": "
                  << copy->remoteName;
        if (!copy->Description().empty()) std::cout << " (" << copy->Description() << ")";
        std::cout << ", " << copy->done << " bytes\n";
        return true;
    }
    void PostRetrying(const std::string& file, int attempt, int attempts) override {
        std::lock_guard lock(mutex_);
        std::cout << "the line failed: retrying " << file << " once the reader is back (attempt "
                  << attempt << " of " << attempts << ")\n";
    }
    void PostJobEnded(EB_ERR_STATUS result) override {
        std::lock_guard lock(mutex_);
        result_ = result;
        ended_ = true;
        changed_.notify_all();
    }
    EB_ERR_STATUS Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ended_; });
        return result_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    EB_ERR_STATUS result_ = EB_ERR_SUCCESS;
};

void FailOnTransferError(EB_ERR_STATUS result, const std::string& what) {
    if (result != EB_ERR_SUCCESS) {
        const lumo::TransferErrorText told = lumo::DescribeTransferError(result);
        throw CommandFailure{what + " failed: " + told.caption + ": " + told.text};
    }
}

// Fetches "__TITLES" into the private temporary folder, on that connection of the link when one
// is given, and returns its path, converted.
std::string FetchTitleList(CLXTransferWorker& worker, unsigned connection = lumo::kAnyConnection) {
    const fs::path& folder = lumolink::PrivateTempDir();
    if (folder.empty()) throw CommandFailure{MessageText(ids::kTempFileError)};
    const fs::path path = folder / "__TITLES";
    std::error_code ignored;
    fs::remove(path, ignored);
    const int result = worker.FetchFile("__TITLES", path.string(), 0, nullptr, "List of Titles", 0,
                                        1, lumo::kContextTitleList, connection);
    if (result != EB_ERR_SUCCESS) throw CommandFailure{LXString(ids::kTitleListFetchFailed)};
    return path.string();
}

// Without a remote name the files go as one send job; with one, the single file is sent as it
// stands under that name.
void RunSend(const GlobalOptions& options, const std::vector<std::string>& files,
             const std::string& remoteName) {
    for (const std::string& file : files) {
        std::error_code error;
        if (!fs::is_regular_file(file, error)) {
            throw CommandFailure{"The following title does not exist on your hard disk: " + file};
        }
    }
    if (!remoteName.empty() && files.size() != 1) {
        throw CommandFailure{"--as names the reader's file for exactly one file"};
    }
    ConnectedWorker worker(options);
    auto progress = std::make_shared<ConsoleProgress>();
    if (remoteName.empty()) {
        worker->StartSend(files, 1, progress);
        FailOnTransferError(progress->Wait(), "sending");
        return;
    }
    const int result = worker->SendFile(files.front(), remoteName, 1, LUMO_FILE_TYPE_DEFAULT,
                                        progress, remoteName, 0, 1, 0);
    FailOnTransferError(static_cast<EB_ERR_STATUS>(result), "sending");
}

struct TitleEntries {
    nlohmann::json titles = nlohmann::json::array();
    int damaged = 0;     // title lines that could not be read
    int firstError = 0;  // the string number of the first of them
};

TitleEntries ReadTitleEntries(const CLXReaderTitleList& list) {
    static const char* kFields[] = {"filename",     "size", "title",    "author",
                                    "publisher",    "url",  "username", "PERIODICAL_NAME",
                                    "PERIODICAL_ID"};
    int count = 0;
    if (const int error = list.Count(count)) throw CommandFailure{MessageText(error)};
    TitleEntries entries;
    nlohmann::json& titles = entries.titles;
    for (int i = 0; i < count; ++i) {
        std::string name;
        if (const int error = list.Field(i, "filename", name)) {
            ++entries.damaged;
            if (entries.firstError == 0) entries.firstError = error;
            continue;
        }
        nlohmann::json entry;
        for (const char* field : kFields) {
            std::string value;
            if (list.Field(i, field, value) == 0) entry[field] = value;
        }
        for (std::uint32_t kind = CLXMarkup::Annotation; kind <= CLXMarkup::Note; ++kind) {
            entry[std::string(CLXMarkup::ExtensionOf(kind)).substr(1)] =
                list.HasMarkupKind(i, kind);
        }
        titles.push_back(entry);
    }
    return entries;
}

void RunTitles(const GlobalOptions& options, bool json) {
    ConnectedWorker worker(options);
    const std::string path = FetchTitleList(*worker);
    if (const int error = ConvertReaderTitleList(path)) throw CommandFailure{MessageText(error)};
    CLXReaderTitleList list;
    if (const int error = list.Load(path)) throw CommandFailure{MessageText(error)};
    const TitleEntries entries = ReadTitleEntries(list);
    const nlohmann::json& titles = entries.titles;
    if (json) {
        std::cout << titles.dump(2) << '\n';
    } else {
        for (const auto& entry : titles) {
            std::cout << entry.value("filename", "") << "  \"" << entry.value("title", "") << "\"  "
                      << entry.value("url", "") << "  markups:" << (entry["la"] ? " la" : "")
                      << (entry["lh"] ? " lh" : "") << (entry["ln"] ? " ln" : "") << '\n';
        }
        std::cout << titles.size() << " titles on the reader\n";
    }
    if (entries.damaged > 0)
        throw CommandFailure{std::to_string(entries.damaged) +
                             " title lines of the reader's list could not be read: " +
                             MessageText(entries.firstError)};
}

void RunSync(const GlobalOptions& options, bool assumeYes) {
    ConnectedWorker worker(options);
    CLXSettingsStore& settings = worker->Settings();
    // What is read and fetched below is for the reader that gave its identifier, on the
    // connection it gave it on.
    const lumo::ReaderConnection reader = worker->CurrentReader();
    tPI_STRING deviceId;
    if (worker->GetStatus()->GetDeviceID(deviceId) != EB_ERR_SUCCESS || deviceId.empty() ||
        worker->CurrentReader().number != reader.number) {
        throw CommandFailure{"the reader did not give its identifier"};
    }
    const std::string readerId = deviceId.str();
    const bool upload =
        lumo::ShouldUploadMarkups(settings, readerId, [assumeYes](const std::string& id, bool&) {
            return assumeYes || ConsoleUI().AskYesNo(lumo::kUploadMarkupsKey,
                                                     lumo::UploadMarkupsQuestion(id) + " ");
        });
    if (!upload) {
        std::cout << "titles and markups of reader " << readerId << " not read\n";
        return;
    }

    ConsoleUI ui;
    CLXLibraryDoc library(settings, ui, &*worker);
    const fs::path libraryPath = fs::path(settings.StringOr("Data Locations", "LibraryDir")) /
                                 settings.StringOr("Data Locations", "LibraryFile");
    if (!library.OnOpenDocument(libraryPath.string()) || library.IsReadOnly()) {
        throw CommandFailure{"cannot open the library " + libraryPath.string()};
    }

    lumo::MarkupFetchList fetch;
    const int error = lumo::ProcessReaderTitleList(FetchTitleList(*worker, reader.number), readerId,
                                                   library, settings, fetch);
    if (error != 0) throw CommandFailure{MessageText(static_cast<unsigned>(error))};
    int onReader = 0;
    for (int i = 0; i < library.GetCardCount(); ++i) onReader += library.CardAt(i).onReader ? 1 : 0;
    std::cout << onReader << " titles of the library are on reader " << readerId << '\n';

    std::size_t fetched = 0;
    if (!fetch.remoteNames.empty()) {
        auto progress = std::make_shared<ConsoleProgress>();
        auto job = worker->StartFetch(fetch.remoteNames, fetch.localPaths, 1, progress, reader);
        const EB_ERR_STATUS result = progress->Wait();
        fetched = job->SucceededCount();
        if (result != EB_ERR_SUCCESS) {
            std::cerr << "fetching markups stopped: " << lumo::DescribeTransferError(result).text
                      << '\n';
        }
    }
    const int attached = lumo::AttachFetchedMarkups(library, fetch, fetched);
    library.OnCloseDocument();
    std::cout << fetched << " of " << fetch.remoteNames.size() << " markup files fetched, "
              << attached << " attached to their titles\n";
}

void AddTransferCommands(CLI::App& app, const GlobalOptions& options) {
    CLI::App& device = FindOrAddGroup(app, "device", "The reader on the serial port");

    auto* send = device.add_subcommand(
        "send",
        "Send files to the reader as one job: editions cut to their length, reader "
        "software packages part by part, markups, fonts and other files as they are");
    auto files = std::make_shared<std::vector<std::string>>();
    send->add_option("files", *files, "Files to send")->required();
    auto remoteName = std::make_shared<std::string>();
    send->add_option("--as", *remoteName,
                     "Send one file as it stands under this name on the reader");
    send->callback([&options, files, remoteName] { RunSend(options, *files, *remoteName); });

    auto* titles = device.add_subcommand(
        "titles", "Print the reader's title list without touching the library");
    auto json = std::make_shared<bool>(false);
    titles->add_flag("--json", *json, "Print the list as JSON");
    titles->callback([&options, json] { RunTitles(options, *json); });

    auto* sync = device.add_subcommand(
        "sync",
        "Read the reader's titles into the library: mark the titles on the reader and "
        "fetch their markups");
    auto yes = std::make_shared<bool>(false);
    sync->add_flag("--yes", *yes, "Answer yes to \"Upload Markups\" for this reader");
    sync->callback([&options, yes] { RunSync(options, *yes); });
}

const CommandRegistration registration(AddTransferCommands);

}  // namespace
}  // namespace lumoctl
