// Copy to Library and a kept category's sync against a simulated reader paced at 115200 bit/s,
// each against the same files moved with the link's own TransferFile, which is the time they take
// on the wire with the link's protocol. Copy to Library fetches eight titles from elsewhere with
// their markups and takes them into the library; the sync plans a category of eight titles
// against the reader's list and sends them. Each may take at most 3 % more than the link alone.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "PacedReader.h"
#include "library/LXLibraryDoc.h"
#include "library/ReaderTitleList.h"
#include "library/SettingsStore.h"
#include "lumolink/platform/PrivateTempDir.h"
#include "lumosim/Simulator.h"
#include "testing/EditionBuilder.h"
#include "testing/RecordingWindow.h"
#include "testing/TempFolder.h"
#include "transfers/CopyToLibrary.h"
#include "transfers/EditionCopy.h"
#include "transfers/KeepOnReader.h"
#include "transfers/ReaderShelf.h"
#include "transfers/TransferWorker.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::Seconds;
using namespace std::chrono_literals;

namespace {

// Each phase moves exactly this many titles; the checks on outcome.cards and sent require this
// count.
constexpr int kTitles = 8;
// Each edition's page entry is this many bytes of one repeated letter.
constexpr std::size_t kPageBytes = 16 * 1024;
// The most percent over the link alone's time that either phase may take.
constexpr double kMostOver = 3.0;

using PlainLink = CLumoConnectFinal<CLumoConnect>;

// The same files moved one by one with the link alone.
Clock::duration LinkAlone(const fs::path& flash, const fs::path& seed,
                          const std::vector<std::string>& remote,
                          const std::vector<std::string>& local, PPP_CONN_XFER_DIR direction) {
    // Gets a reader of its own on a separate flash folder, seeded like the timed run's reader, so
    // that the timed run's reader is left as it was.
    auto reader = bench::StartPacedReader(flash, seed);
    PlainLink link;
    // A failed connect or transfer returns a zero duration, and Report then counts it as missed.
    if (!bench::ConnectAt115200(link, reader->DevicePath())) return {};
    const auto start = Clock::now();
    for (std::size_t i = 0; i < remote.size(); ++i) {
        // remote and local are paired by index, so local needs at least as many entries as remote.
        CLumoConnectTransfer transfer(local[i].c_str(), remote[i].c_str(), direction, 1,
                                      LUMO_FILE_TYPE_DEFAULT, 0);
        if (link.TransferFile(&transfer) != EB_ERR_SUCCESS) return {};
    }
    const Clock::duration taken = Clock::now() - start;
    link.Disconnect();
    return taken;
}

// The page is kPageBytes of the letter 'a' + i. The info entry gives the title, the url and the
// genre passed in, so each kept title carries the genre Kept.
std::string Edition(int i, const std::string& genre) {
    lumotest::EditionBuilder edition;
    edition.entries = {{"page", std::string(kPageBytes, static_cast<char>('a' + i))},
                       {"info",
                        "Title=Shelf " + std::to_string(i) + "\nurl=ebook:shelf-" + genre +
                            std::to_string(i) + "\nusername=owner\ngenre=" + genre + "\n",
                        2}};
    return edition.Build();
}

bool Report(const char* what, Clock::duration link, Clock::duration work) {
    // For example, 10.2 s of work against 10 s for the link alone is +2 %, within the 3 % target.
    const double over = (Seconds(work) / Seconds(link) - 1.0) * 100.0;
    // A zero link time, as LinkAlone returns on failure, fails the check whatever over comes to.
    const bool ok = Seconds(link) > 0 && over <= kMostOver;
    std::printf(
        "%s: %.2f s against %.2f s for the link alone, ratio %.4f (%+.2f %%, target "
        "<= %.0f %%): %s\n",
        what, Seconds(work), Seconds(link), Seconds(work) / Seconds(link), over, kMostOver,
        ok ? "ok" : "MISSED");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--help") {
        std::puts(
            "reader_shelf_bench: Copy to Library and a kept category's sync at a paced 115200 "
            "bit/s against a simulated reader, each against the same files moved with the "
            "link alone; prints the ratios against their target (at most 3 % over). Exit code "
            "1 when a target is missed.");
        return 0;
    }
    lumotest::TempFolder folder;
    const fs::path dir = folder.Path();
    // For each title this writes an edition and a 2000-byte markup file under elsewhere/owner for
    // the copy, and an edition under kept for the sync.
    for (int i = 0; i < kTitles; ++i) {
        lumotest::WriteFile(dir / "elsewhere/owner" / ("copy" + std::to_string(i) + ".lx"),
                            Edition(i, "Copy"));
        lumotest::WriteFile(dir / "elsewhere/owner" / ("copy" + std::to_string(i) + ".la"),
                            std::string(2000, 'n'));
        lumotest::WriteFile(dir / "kept" / ("kept" + std::to_string(i) + ".lx"),
                            Edition(i, "Kept"));
    }
    fs::create_directories(dir / "lib/Books");
    CLXSettingsStore settings((dir / "settings.ini").string());
    // The book folder goes into the settings before the library document is made from them.
    settings.WriteString((dir / "lib/Books").string(), "Data Locations", "BookDir");
    bench::QuietUi ui;
    CLXLibraryDoc library(settings, ui);
    // Setup and transfer failures end with exit code 2, which keeps them apart from the 1 of a
    // missed target.
    if (!library.OnOpenDocument((dir / "lib/library.lxl").string())) return 2;
    // The kept titles enter the library here, outside the timed part.
    library.ImportDirectory((dir / "kept").string(), false);

    // Copy to Library.
    Clock::duration copyTime{}, copyLink{};
    lumo::CopyPlan plan;
    {
        // Seeded from elsewhere, the reader holds the eight editions and their markups, and the
        // library has none of them.
        auto reader = bench::StartPacedReader(dir / "flash-copy", dir / "elsewhere");
        CLumoConnectFinal<CLXTransferWorker> worker(settings.Path());
        if (!bench::ConnectAt115200(worker, reader->DevicePath())) return 2;
        const std::string listPath = (lumolink::PrivateTempDir() / "__TITLES").string();
        // The title list is fetched and converted before the timer starts, so neither step counts
        // in copyTime.
        if (worker.FetchFile("__TITLES", listPath, 0, nullptr, "", 0, 1, lumo::kContextTitleList) !=
                0 ||
            ConvertReaderTitleList(listPath) != 0)
            return 2;
        CLXReaderTitleList list;
        lumo::ReaderShelf shelf;
        if (list.Load(listPath) != 0 || lumo::ReadReaderShelf(list, shelf) != 0) return 2;
        shelf.readerId = "LUMOSIM-0001";

        // The timed part covers marking membership, planning, the fetch job, taking the cards in
        // and saving the library.
        const auto start = Clock::now();
        lumo::MarkLibraryMembership(shelf, library);
        plan =
            lumo::PlanCopy(shelf, shelf.MissingFromLibrary(), library, lumolink::PrivateTempDir());
        auto window = std::make_shared<RecordingWindow>();
        auto job = worker.StartFetch(plan.remoteNames, plan.localPaths, 1, window);
        // The window records the job's end; waiting gives up after 600 s.
        if (!window->WaitEnded(600s) || window->endResult != EB_ERR_SUCCESS) return 2;
        const lumo::CopyOutcome outcome =
            lumo::FinishCopy(plan, job->SucceededCount(), library, settings, shelf.readerId);
        // All eight titles must become cards and the library must save, or the run ends with 2.
        if (outcome.cards.size() != kTitles || !library.Save()) return 2;
        copyTime = Clock::now() - start;
        worker.Disconnect();
    }
    {
        std::vector<std::string> local;
        // The link alone fetches the same remote names the plan chose, into a folder of its own.
        for (const std::string& name : plan.remoteNames)
            local.push_back((dir / "alone" / name).string());
        fs::create_directories(dir / "alone");
        copyLink = LinkAlone(dir / "flash-copy-link", dir / "elsewhere", plan.remoteNames, local,
                             PPP_CONN_XFER_DIR_RECEIVE);
    }

    // A kept category's sync: the reader holds none of its titles.
    Clock::duration keepTime{}, keepLink{};
    lumo::KeepPlan kept;
    CLXCategoryListNode* category = nullptr;
    const std::string keptName = "Kept";
    if (FindCategory(library.Categories(), &keptName, nullptr, category) != 0) return 2;
    // Marks the category found by name as kept on the reader before the sync is planned.
    category->category.keepOnReader = true;
    {
        fs::create_directories(dir / "empty");
        // Seeded from an empty folder, the reader holds none of the kept titles, so the check
        // further down requires all eight to be sent.
        auto reader = bench::StartPacedReader(dir / "flash-keep", dir / "empty");
        CLumoConnectFinal<CLXTransferWorker> worker(settings.Path());
        if (!bench::ConnectAt115200(worker, reader->DevicePath())) return 2;
        lumo::ReaderShelf shelf;
        shelf.readerId = "LUMOSIM-0001";
        std::string problem;
        // Free flash is read before the timer starts.
        const auto flashFree = lumo::ReadFlashFree(*worker.GetStatus(), problem);

        const auto start = Clock::now();
        kept =
            lumo::PlanKeep(library, lumo::KeptCategoryIds(library.Categories()), shelf, flashFree);
        auto window = std::make_shared<RecordingWindow>();
        worker.StartSend(kept.files, 1, window);
        if (!window->WaitEnded(600s) || window->endResult != EB_ERR_SUCCESS) return 2;
        std::vector<CLXCard> sent;
        // kept.toSend holds the library indices of the titles sent; their cards are marked sent
        // and the library is saved inside the timed part.
        for (int index : kept.toSend) sent.push_back(library.GetCard(index));
        library.MarkTitlesSent(sent);
        if (sent.size() != kTitles || !library.Save()) return 2;
        keepTime = Clock::now() - start;
        worker.Disconnect();
    }
    {
        // The link alone sends the copies a send job would send: each edition cut to its length.
        std::vector<std::string> remote, local;
        fs::create_directories(dir / "cut");
        for (const std::string& file : kept.files) {
            fs::path copy;
            // Makes the same cut copy of each planned file into cut. The reader gets it under the
            // file's own name.
            if (lumo::MakeEditionSendCopy(file, 0, dir / "cut", copy) != 0) return 2;
            remote.push_back(fs::path(file).filename().string());
            local.push_back(copy.string());
        }
        // Sent to a fresh reader seeded from the empty folder, as in the timed sync.
        keepLink = LinkAlone(dir / "flash-keep-link", dir / "empty", remote, local,
                             PPP_CONN_XFER_DIR_SEND);
    }

    std::printf("%d titles of %zu KB, with %d markup files, at 115200 bit/s\n", kTitles,
                kPageBytes / 1024, kTitles);
    const bool copyOk = Report("copy to library", copyLink, copyTime);
    const bool keepOk = Report("kept category  ", keepLink, keepTime);
    // Exit 0 only when both phases meet the target.
    return copyOk && keepOk ? 0 : 1;
}
