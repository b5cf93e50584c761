/*
 * Reads what a reader holds and checks a send against its free flash. FetchTitleList copies the
 * reader's "__TITLES" file into the private temporary folder. ReadReaderOnLine records the current
 * connection, checks the reader's identifier, reads its free flash, then fetches, converts, loads
 * and reads the title list into the shelf, in that order, turning the first error into a
 * CommandFailure. FilesThatFit plans a send of grouped titles against the free flash and returns
 * all files, the fitting ones, or fails.
 */
#include "lumoctl/ReaderLists.h"

#include <filesystem>
#include <iostream>

#include "library/ReaderTitleList.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "library/Translation.h"
#include "lumoctl/CommandRegistry.h"
#include "lumolink/platform/PrivateTempDir.h"
#include "transfers/SendFit.h"
#include "transfers/TransferWorker.h"

namespace lumoctl {

namespace fs = std::filesystem;

std::string FetchTitleList(CLXTransferWorker& worker, unsigned connection) {
    const fs::path& folder = lumolink::PrivateTempDir();
    // With no private temporary folder nothing can be fetched, so the command fails at once.
    if (folder.empty()) throw CommandFailure{MessageText(ids::kTempFileError)};
    const fs::path path = folder / "__TITLES";
    std::error_code ignored;
    // A copy left from an earlier fetch is removed first, so it cannot pass for the new list; a
    // missing file is no error here.
    fs::remove(path, ignored);
    const int result =
        worker.FetchFile("__TITLES", path.string(), 0, nullptr, lumo::Tr("List of Titles"), 0, 1,
                         lumo::kContextTitleList, connection);
    if (result != EB_ERR_SUCCESS) throw CommandFailure{LXString(ids::kTitleListFetchFailed)};
    return path.string();
}

ReaderOnLine ReadReaderOnLine(CLXTransferWorker& worker, CLXReaderTitleList& list) {
    ReaderOnLine reader;
    // The connection is recorded before the identifier is asked for; comparing its number
    // afterwards makes sure the identifier came from that same reader.
    reader.connection = worker.CurrentReader();
    tPI_STRING deviceId;
    if (worker.GetStatus()->GetDeviceID(deviceId) != EB_ERR_SUCCESS || deviceId.empty() ||
        worker.CurrentReader().number != reader.connection.number)
        throw CommandFailure{lumo::Tr("the reader did not give its identifier")};
    lumo::ReaderShelf& shelf = reader.shelf;
    shelf.readerId = deviceId.str();
    // The free flash may be unknown, in which case flashProblem holds the reason and the shelf
    // still carries it.
    shelf.flashFree = lumo::ReadFlashFree(*worker.GetStatus(), shelf.flashProblem);
    // The list is fetched on the recorded connection, not on whichever one is up by then.
    const std::string path = FetchTitleList(worker, reader.connection.number);
    if (const int error = ConvertReaderTitleList(path)) throw CommandFailure{MessageText(error)};
    if (const int error = list.Load(path)) throw CommandFailure{MessageText(error)};
    if (const int error = lumo::ReadReaderShelf(list, shelf))
        throw CommandFailure{MessageText(static_cast<unsigned>(error))};
    // The time is stamped only after every read has succeeded.
    shelf.readAt = std::chrono::system_clock::now();
    return reader;
}

std::vector<std::string> FilesThatFit(CLXTransferWorker& worker,
                                      const std::vector<std::string>& files, bool whatFits) {
    std::string problem;
    const auto flashFree = lumo::ReadFlashFree(*worker.GetStatus(), problem);
    // When the status does not tell the free flash, a warning goes to the error stream and every
    // file is returned unchecked.
    if (!flashFree) {
        std::cerr << lumo::Fill(lumo::Tr("%1 The files are sent without a check of the space "
                                         "they need."),
                                {problem})
                  << '\n';
        return files;
    }
    std::vector<lumo::SendItem> items = lumo::GroupSendList(files);
    const lumo::SendFit fit = lumo::PlanSendFit(items, *flashFree);
    if (fit.Fits()) return files;
    const std::string notFit = lumo::DoesNotFitText(fit);
    // When no title fits on its own, the command fails whether or not --what-fits was given.
    if (fit.fitting.empty())
        throw CommandFailure{
            lumo::Fill(lumo::Tr("%1 None of the titles fits on its own."), {notFit})};
    const std::string fitting = std::to_string(fit.fitting.size());
    const std::string all = std::to_string(items.size());
    // Example: of 5 titles 3 fit, so without --what-fits the message names "3 of 5" and the bytes
    // those 3 need, and nothing is sent.
    if (!whatFits)
        throw CommandFailure{lumo::Fill(
            lumo::TrN("%1 Nothing was sent; --what-fits sends the %2 of %3 titles that fit (%4).",
                      "%1 Nothing was sent; --what-fits sends the %2 of %3 titles that fit (%4).",
                      fit.fitting.size()),
            {notFit, fitting, all, lumo::SizeText(fit.fittingBytes)})};
    std::cout << lumo::Fill(
                     lumo::TrN("%1 Sending the %2 of %3 titles that fit.",
                               "%1 Sending the %2 of %3 titles that fit.", fit.fitting.size()),
                     {notFit, fitting, all})
              << '\n';
    // With --what-fits the count line is printed and only the files of the fitting titles are
    // returned.
    return fit.FittingFiles(items);
}

}  // namespace lumoctl
