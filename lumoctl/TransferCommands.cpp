// device send, device sync: the reader's transfers through the transfer worker.
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "library/LXLibraryDoc.h"
#include "library/SettingsPaths.h"
#include "library/SettingsStore.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "library/Translation.h"
#include "lumoctl/CommandRegistry.h"
#include "lumoctl/ConnectedWorker.h"
#include "lumoctl/ConsoleProgress.h"
#include "lumoctl/OpenLibrary.h"
#include "lumoctl/ReaderLists.h"
#include "transfers/LXTransfer.h"
#include "transfers/ReaderTitlesSync.h"
#include "transfers/TransferErrorText.h"
#include "transfers/TransferWorker.h"

namespace lumoctl {

using lumo::Fill;
using lumo::Tr;
using lumo::TrN;
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Does nothing on success; otherwise throws with the result's caption and its explanation, which
// also uses the local failure text.
void FailOnSendError(EB_ERR_STATUS result, const std::string& localFailure) {
    if (result != EB_ERR_SUCCESS) {
        const lumo::TransferErrorText told = lumo::DescribeTransferError(result, localFailure);
        // TRANSLATORS: %1 names the result, %2 says what it means and what to do.
        throw CommandFailure{Fill(Tr("sending failed: %1: %2"), {told.caption, told.text})};
    }
}

// Without a remote name the files go as one send job; with one, the single file is sent as it
// stands under that name.
void RunSend(const GlobalOptions& options, const std::vector<std::string>& files,
             const std::string& remoteName, bool whatFits) {
    // Every file is checked before the reader is contacted, so one missing file stops the whole
    // send before anything is sent.
    for (const std::string& file : files) {
        std::error_code error;
        if (!fs::is_regular_file(file, error)) {
            throw CommandFailure{
                Fill(Tr("The following title does not exist on your hard disk: %1"), {file})};
        }
    }
    // --as with two files, or with none, is refused before connecting.
    if (!remoteName.empty() && files.size() != 1) {
        throw CommandFailure{Tr("--as names the reader's file for exactly one file")};
    }
    ConnectedWorker worker(options);
    auto progress = std::make_shared<ConsoleProgress>();
    if (remoteName.empty()) {
        // Without --as the files go as one job; FilesThatFit may leave out titles when --what-fits
        // is given.
        auto job = worker->StartSend(FilesThatFit(*worker, files, whatFits), 1, progress);
        FailOnSendError(progress->Wait(), job->LocalFailure());
        return;
    }
    // With --as the single file goes through SendFile, which returns an int result that is cast to
    // the link status.
    const int result = worker->SendFile(files.front(), remoteName, 1, LUMO_FILE_TYPE_DEFAULT,
                                        progress, remoteName, 0, 1, 0);
    FailOnSendError(static_cast<EB_ERR_STATUS>(result),
                    lumo::LocalFileFailure(files.front(), worker->LocalFileError()));
}

// Reads the reader's title list into the library, marks which titles are on the reader and fetches
// their markups, after the upload question is answered yes.
void RunSync(const GlobalOptions& options, bool assumeYes) {
    ConnectedWorker worker(options);
    CLXSettingsStore& settings = worker->Settings();
    // What is read and fetched below is for the reader that gave its identifier, on the
    // connection it gave it on.
    const lumo::ReaderConnection reader = worker->CurrentReader();
    tPI_STRING deviceId;
    if (worker->GetStatus()->GetDeviceID(deviceId) != EB_ERR_SUCCESS || deviceId.empty() ||
        worker->CurrentReader().number != reader.number) {
        throw CommandFailure{Tr("the reader did not give its identifier")};
    }
    const std::string readerId = deviceId.str();
    const bool upload =
        lumo::ShouldUploadMarkups(settings, readerId, [assumeYes](const std::string& id, bool&) {
            return assumeYes || ConsoleUI().AskYesNo(lumo::kUploadMarkupsKey,
                                                     lumo::UploadMarkupsQuestion(id) + " ");
        });
    if (!upload) {
        std::cout << Fill(Tr("titles and markups of reader %1 not read"), {readerId}) << '\n';
        return;
    }

    ConsoleUI ui;
    CLXLibraryDoc library(settings, ui, &*worker);
    const fs::path libraryPath = fs::path(settings.StringOr("Data Locations", "LibraryDir")) /
                                 settings.StringOr("Data Locations", "LibraryFile");
    // A read-only library counts as not opened, because the sync must write its marks.
    if (!library.OnOpenDocument(libraryPath.string()) || library.IsReadOnly()) {
        throw CommandFailure{Fill(Tr("cannot open the library %1"), {libraryPath.string()})};
    }

    lumo::MarkupFetchList fetch;
    // Fills fetch with the markup files to bring home; a nonzero error ends the command before
    // anything is fetched.
    const int error = lumo::ProcessReaderTitleList(FetchTitleList(*worker, reader.number), readerId,
                                                   library, settings, fetch);
    if (error != 0) throw CommandFailure{MessageText(static_cast<unsigned>(error))};
    int onReader = 0;
    // Counts the cards that ProcessReaderTitleList left marked as on the reader.
    for (int i = 0; i < library.GetCardCount(); ++i) onReader += library.CardAt(i).onReader ? 1 : 0;
    std::cout << Fill(TrN("%1 title of the library is on reader %2",
                          "%1 titles of the library are on reader %2",
                          static_cast<unsigned long>(onReader)),
                      {std::to_string(onReader), readerId})
              << '\n';

    std::size_t fetched = 0;
    if (!fetch.remoteNames.empty()) {
        auto progress = std::make_shared<ConsoleProgress>();
        auto job = worker->StartFetch(fetch.remoteNames, fetch.localPaths, 1, progress, reader);
        const EB_ERR_STATUS result = progress->Wait();
        fetched = job->SucceededCount();
        // A stopped fetch is only reported; the files that arrived are still attached and the
        // command goes on.
        if (result != EB_ERR_SUCCESS) {
            std::cerr << Fill(Tr("fetching markups stopped: %1"),
                              {lumo::DescribeTransferError(result, job->LocalFailure()).text})
                      << '\n';
        }
    }
    const int attached = lumo::AttachFetchedMarkups(library, fetch, fetched);
    // The library is closed after the markups are attached.
    library.OnCloseDocument();
    std::cout << Fill(TrN("%1 of %2 markup file fetched, %3 attached to their titles",
                          "%1 of %2 markup files fetched, %3 attached to their titles",
                          fetch.remoteNames.size()),
                      {std::to_string(fetched), std::to_string(fetch.remoteNames.size()),
                       std::to_string(attached)})
              << '\n';
}

void AddTransferCommands(CLI::App& app, const GlobalOptions& options) {
    CLI::App& device = FindOrAddGroup(app, "device", "The reader on the serial port");

    auto* send = device.add_subcommand(
        "send",
        "Send files to the reader as one job: editions cut to their length, reader "
        "software packages part by part, markups, fonts and other files as they are");
    // Each value is held by shared_ptr so the callback can read it after this function returns.
    auto files = std::make_shared<std::vector<std::string>>();
    send->add_option("files", *files, "Files to send")->required();
    auto remoteName = std::make_shared<std::string>();
    send->add_option("--as", *remoteName,
                     "Send one file as it stands under this name on the reader");
    auto whatFits = std::make_shared<bool>(false);
    send->add_flag("--what-fits", *whatFits,
                   "When the files do not fit the reader's free flash, send the titles that do");
    send->callback([&options, files, remoteName, whatFits] {
        RunSend(options, *files, *remoteName, *whatFits);
    });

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
