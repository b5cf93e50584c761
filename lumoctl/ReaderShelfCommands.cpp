// lumoctl device titles, copy-to-library and keep: the reader's own shelf, titles brought home
// from it, and a category sent to it within its free flash.

#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "library/LXLibraryDoc.h"
#include "library/ReaderTitleList.h"
#include "library/StringTable.h"
#include "library/Translation.h"
#include "lumoctl/CategoryLookup.h"
#include "lumoctl/CommandRegistry.h"
#include "lumoctl/ConnectedWorker.h"
#include "lumoctl/ConsoleProgress.h"
#include "lumoctl/LibraryOutput.h"
#include "lumoctl/OpenLibrary.h"
#include "lumoctl/ReaderLists.h"
#include "lumolink/platform/PrivateTempDir.h"
#include "transfers/CopyToLibrary.h"
#include "transfers/KeepOnReader.h"
#include "transfers/ReaderShelf.h"
#include "transfers/SendFit.h"
#include "transfers/TransferErrorText.h"

namespace lumoctl {
namespace {

namespace fs = std::filesystem;
using lumo::Fill;
using lumo::Tr;

// Builds one title's JSON object from the shelf entry and the raw reader list; the list fields are
// looked up by the title's list index, and the markup flags, membership and copy problem come from
// the shelf entry.
nlohmann::json TitleJson(const lumo::ReaderTitle& title, const CLXReaderTitleList& list,
                         bool withLibrary) {
    // Only the fields the list answers with 0 appear in the object, so a title without a url or
    // author simply lacks that key.
    static const char* kFields[] = {"filename",     "size", "title",    "author",
                                    "publisher",    "url",  "username", "PERIODICAL_NAME",
                                    "PERIODICAL_ID"};
    nlohmann::json entry;
    entry["index"] = title.listIndex;
    for (const char* field : kFields) {
        std::string value;
        if (list.Field(title.listIndex, field, value) == 0) entry[field] = value;
    }
    // The short keys match the markup tags printed in the text form below.
    entry["la"] = title.annotations;
    entry["lh"] = title.highlights;
    entry["ln"] = title.notes;
    // "inLibrary" is left out, not set to false, when membership could not be marked, so JSON
    // readers can tell "unknown" from "missing".
    if (withLibrary) entry["inLibrary"] = title.inLibrary;
    if (!title.problem.empty()) entry["copyProblem"] = title.problem;
    return entry;
}

// Prints the shelf either as one JSON document or as one tab-led line per title followed by a
// count line; withLibrary decides whether membership is shown in either form.
void PrintShelf(const ReaderOnLine& reader, const CLXReaderTitleList& list, bool withLibrary,
                bool json) {
    const lumo::ReaderShelf& shelf = reader.shelf;
    if (json) {
        nlohmann::json titles = nlohmann::json::array();
        for (const lumo::ReaderTitle& title : shelf.titles)
            titles.push_back(TitleJson(title, list, withLibrary));
        // flashFree starts as null so the key is present even when the reader gave no free flash;
        // it is overwritten only when a value is known.
        nlohmann::json document = {{"reader", shelf.readerId},
                                   {"flashFree", nullptr},
                                   {"titleBytes", shelf.TitleBytes()},
                                   {"titles", titles}};
        if (shelf.flashFree) document["flashFree"] = *shelf.flashFree;
        if (!shelf.flashProblem.empty()) document["flashProblem"] = shelf.flashProblem;
        PrintJson(document);
        return;
    }
    for (const lumo::ReaderTitle& title : shelf.titles) {
        // Each flag adds its tag with a leading space: annotations and notes give " la ln",
        // printed as "markups: la ln"; no markups leave "markups:" bare.
        const std::string markups = std::string(title.annotations ? " la" : "") +
                                    (title.highlights ? " lh" : "") + (title.notes ? " ln" : "");
        std::cout << title.listIndex << '\t'
                  << Fill(Tr("%1  \"%2\"  %3  markups:%4"),
                          {title.fileName, title.title, title.url, markups});
        if (withLibrary && !title.inLibrary) std::cout << "  " << Tr("(not in the library)");
        if (!title.problem.empty())
            std::cout << "  " << Fill(Tr("(cannot be copied: %1)"), {title.problem});
        std::cout << '\n';
    }
    const std::string count = std::to_string(shelf.titles.size());
    // When the free flash is unknown, the reader's flash problem text stands in its place on the
    // count line.
    const std::string flash = shelf.flashFree
                                  ? Fill(Tr("%1 of flash free"), {lumo::SizeText(*shelf.flashFree)})
                                  : shelf.flashProblem;
    // TRANSLATORS: %1 titles, %2 of them not in the library, %3 the free flash.
    std::cout << (withLibrary
                      ? Fill(lumo::TrN("%1 title on the reader, %2 not in the library; %3",
                                       "%1 titles on the reader, %2 not in the library; %3",
                                       shelf.titles.size()),
                             {count, std::to_string(shelf.MissingFromLibrary().size()), flash})
                      : Fill(lumo::TrN("%1 title on the reader; %2", "%1 titles on the reader; %2",
                                       shelf.titles.size()),
                             {count, flash}))
              << '\n';
}

// Turns any unreadable title lines into a command failure naming how many there were and the first
// error, so a partial list never ends with exit code 0.
void FailOnDamagedLines(const lumo::ReaderShelf& shelf) {
    if (shelf.damagedLines > 0)
        throw CommandFailure{
            Fill(lumo::TrN("%1 title line of the reader's list could not be read: %2",
                           "%1 title lines of the reader's list could not be read: %2",
                           static_cast<unsigned long>(shelf.damagedLines)),
                 {std::to_string(shelf.damagedLines),
                  MessageText(static_cast<unsigned>(shelf.firstError))})};
}

// Lists the reader's titles, marking which the library holds when the library can be opened
// read-only.
void RunTitles(const GlobalOptions& options, bool json) {
    ConnectedWorker worker(options);
    CLXReaderTitleList list;
    ReaderOnLine reader = ReadReaderOnLine(*worker, list);
    // Membership needs the library; the list is printed without it when it cannot be opened.
    bool withLibrary = false;
    // Only CommandFailure is caught: a library that fails to open leaves withLibrary false and the
    // list is still printed.
    try {
        OpenLibrary open(options, false);
        lumo::MarkLibraryMembership(reader.shelf, open.doc);
        withLibrary = true;
    } catch (const CommandFailure& failure) {
        std::cerr << Fill(Tr("the library could not be opened, so the titles are listed without "
                             "it: %1"),
                          {failure.message})
                  << '\n';
    }
    // The list is printed before the damaged-line check throws, so the readable titles are shown
    // even when the command then fails.
    PrintShelf(reader, list, withLibrary, json);
    FailOnDamagedLines(reader.shelf);
}

// Copies chosen titles, or every title the library lacks, from the reader into the library in one
// fetch job, then files the fetched ones as cards.
void RunCopy(const GlobalOptions& options, const std::vector<int>& indexes, bool missing) {
    // Exactly one of the two must be given: missing=false with no indexes gives false==false and
    // throws, and both given gives true==true and throws; only one of them passes.
    if (missing == !indexes.empty())
        throw CommandFailure{Tr("Give the titles' numbers (see device titles) or --missing.")};
    ConnectedWorker worker(options);
    CLXReaderTitleList list;
    ReaderOnLine reader = ReadReaderOnLine(*worker, list);
    // The library is opened writable here, unlike device titles, because new cards may be saved.
    OpenLibrary open(options, true);
    lumo::MarkLibraryMembership(reader.shelf, open.doc);
    // Membership is marked before planning, because MissingFromLibrary reads the flags it sets.
    const lumo::CopyPlan plan =
        lumo::PlanCopy(reader.shelf, missing ? reader.shelf.MissingFromLibrary() : indexes,
                       open.doc, lumolink::PrivateTempDir());
    std::size_t fetched = 0;
    // Stays success when nothing needs fetching, so an empty plan does not report a stopped copy.
    EB_ERR_STATUS result = EB_ERR_SUCCESS;
    std::string failure;
    if (!plan.remoteNames.empty()) {
        auto progress = std::make_shared<ConsoleProgress>();
        auto job =
            worker->StartFetch(plan.remoteNames, plan.localPaths, 1, progress, reader.connection);
        result = progress->Wait();
        fetched = job->SucceededCount();
        failure = job->LocalFailure();
    }
    // FinishCopy runs even after a failed fetch, with the count that did arrive, so titles fetched
    // before the stop are still filed.
    const lumo::CopyOutcome outcome =
        lumo::FinishCopy(plan, fetched, open.doc, open.settings, reader.shelf.readerId);
    // The library is saved only when cards were added.
    if (!outcome.cards.empty()) open.SaveOrFail();
    std::cout << lumo::CopySummary(plan, outcome) << '\n';
    // The summary is printed first; a transfer error is reported before the milder "some titles
    // were not copied".
    if (result != EB_ERR_SUCCESS)
        throw CommandFailure{
            Fill(Tr("the copy stopped: %1"), {lumo::DescribeTransferError(result, failure).text})};
    if (!plan.refused.empty() || !outcome.notAdded.empty() || !outcome.notReached.empty())
        throw CommandFailure{Tr("some titles were not copied")};
}

// Sends the titles of one category that the reader lacks, as far as the free flash allows, or with
// dryRun only prints what would go.
void RunKeep(const GlobalOptions& options, const std::string& category, bool dryRun) {
    ConnectedWorker worker(options);
    CLXReaderTitleList list;
    ReaderOnLine reader = ReadReaderOnLine(*worker, list);
    // A dry run opens the library read-only, since nothing is saved.
    OpenLibrary open(options, !dryRun);
    const CLXCategoryListNode& node = FindNamedCategory(open.doc, category);
    // The plan gets the free flash as it is; when the reader gave none, the message below says
    // everything lacking is sent.
    const lumo::KeepPlan plan =
        lumo::PlanKeep(open.doc, {node.category.id}, reader.shelf, reader.shelf.flashFree);
    if (!reader.shelf.flashFree)
        std::cout << Fill(Tr("%1 Everything the reader lacks is sent."),
                          {reader.shelf.flashProblem})
                  << '\n';
    // The dry run stops before any transfer, listing each planned card and the counts of titles
    // that are sent, that do not fit and that are already on the reader.
    if (dryRun) {
        for (int index : plan.toSend) PrintCardLine(open.doc.CardAt(index), index);
        std::cout << Fill(lumo::TrN("would send %1 title, %2; %3 do not fit, %4 are on the "
                                    "reader already",
                                    "would send %1 titles, %2; %3 do not fit, %4 are on the "
                                    "reader already",
                                    plan.toSend.size()),
                          {std::to_string(plan.toSend.size()), lumo::SizeText(plan.bytes),
                           std::to_string(plan.leftForSpace.size()),
                           std::to_string(plan.alreadyOnReader)})
                  << '\n';
        return;
    }
    int sent = 0;
    // With an empty plan nothing is sent or saved and the summary reports 0 sent.
    if (!plan.Empty()) {
        auto progress = std::make_shared<ConsoleProgress>();
        auto job = worker->StartSend(plan.files, 1, progress, reader.connection);
        const EB_ERR_STATUS result = progress->Wait();
        // A failed send throws before any title is marked sent, so the library is neither changed
        // nor saved.
        if (result != EB_ERR_SUCCESS)
            throw CommandFailure{
                Fill(Tr("sending the category stopped: %1"),
                     {lumo::DescribeTransferError(result, job->LocalFailure()).text})};
        std::vector<CLXCard> cards;
        // The cards are gathered by the planned indexes before marking, and the library is saved
        // right after the marks.
        for (int index : plan.toSend) cards.push_back(open.doc.GetCard(index));
        open.doc.MarkTitlesSent(cards);
        open.SaveOrFail();
        sent = static_cast<int>(cards.size());
    }
    std::cout << lumo::KeepSummary(plan, sent) << '\n';
}

// One set of parsed values shared by the three subcommands; each subcommand reads only its own
// fields.
struct ShelfArguments {
    bool json = false;
    std::vector<int> indexes;
    bool missing = false;
    std::string category;
    bool dryRun = false;
};

void AddReaderShelfCommands(CLI::App& app, const GlobalOptions& options) {
    CLI::App& device = FindOrAddGroup(app, "device", "The reader on the serial port");
    // Held by shared_ptr so the callbacks keep the values alive after this function returns;
    // options is captured by reference and must outlive the parse.
    auto args = std::make_shared<ShelfArguments>();

    auto* titles = device.add_subcommand(
        "titles",
        "Print the reader's title list: each title's number, whether the library holds it, "
        "and the free flash");
    titles->add_flag("--json", args->json, "Print the list as JSON");
    titles->callback([&options, args] { RunTitles(options, args->json); });

    auto* copy = device.add_subcommand(
        "copy-to-library",
        "Copy titles from the reader into the library, with their markups, in one job");
    copy->add_option("INDEX", args->indexes, "The titles' numbers in the reader's list");
    copy->add_flag("--missing", args->missing, "Every title the library does not hold");
    copy->callback([&options, args] { RunCopy(options, args->indexes, args->missing); });

    auto* keep = device.add_subcommand(
        "keep", "Send the titles of a category that the reader lacks, as many as fit");
    keep->add_option("CATEGORY", args->category, "The category's name or identifier")->required();
    keep->add_flag("--dry-run", args->dryRun, "Only print what would be sent");
    keep->callback([&options, args] { RunKeep(options, args->category, args->dryRun); });
}

// Adds these commands to the registry at static initialization, before main builds the command
// line.
const CommandRegistration registration(AddReaderShelfCommands);

}  // namespace
}  // namespace lumoctl
