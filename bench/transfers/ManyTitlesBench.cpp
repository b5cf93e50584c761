// A well-filled reader: 10,000 editions on the simulated reader's flash, every tenth with
// annotations, and the same titles in the library. Prints how long the reader takes to make its
// title list (it must answer the host's open within the link's time-outs) and how long the host
// takes beyond the wire to read the list, mark the library and collect the markups to fetch.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "PacedReader.h"
#include "library/LXLibraryDoc.h"
#include "library/SettingsStore.h"
#include "lumolink/platform/PrivateTempDir.h"
#include "lumosim/Flash.h"
#include "lumosim/Simulator.h"
#include "lumosim/TitleList.h"
#include "testing/EditionBuilder.h"
#include "testing/TempFolder.h"
#include "transfers/ReaderTitlesSync.h"
#include "transfers/TransferWorker.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::Seconds;

namespace {

constexpr int kTitles = 10000;
constexpr double kOpenLimitSeconds = 2.0;  // the link's time-out for an answer
constexpr double kHostTargetSeconds = 1.0;
// The line speed is used only to estimate how long the list would take on a serial line.
constexpr double kLineBitsPerSecond = 115200;

}  // namespace

int main() {
    lumotest::TempFolder folder;
    const fs::path flash = folder.Path() / "flash";
    fs::create_directories(flash);
    fs::create_directories(folder.Path() / "lib/Books");
    // Each title is an edition whose info entry names it by url, plus a small page. i % 10 == 0
    // gives 1,000 of the 10,000 an annotation file.
    for (int i = 0; i < kTitles; ++i) {
        const std::string name = "title-" + std::to_string(i);
        lumotest::EditionBuilder edition;
        edition.entries = {{"info",
                            "Title=Title " + std::to_string(i) +
                                "\nAuthor=An Author\nurl=ebook:" + name + "\nusername=reader\n",
                            2},
                           {"page0001.html", "<p>" + std::string(400, 'x') + "</p>"}};
        edition.WriteTo(flash / (name + ".lx"));
        if (i % 10 == 0) lumotest::WriteFile(flash / (name + ".la"), std::string(200, 'a'));
    }

    // Only building the title list from the flash is timed here: the reader's share of answering
    // an open.
    const auto made = Clock::now();
    // 1 << 34 bytes gives a 16 GiB flash.
    const lumosim::Flash flashIndex(flash, UINT64_C(1) << 34);
    const std::vector<uint8_t> list = lumosim::BuildTitleList(flashIndex);
    const double makeList = Seconds(Clock::now() - made);

    CLXSettingsStore settings((folder.Path() / "settings.ini").string());
    settings.WriteString((folder.Path() / "lib/Books").string(), "Data Locations", "BookDir");
    bench::QuietUi ui;
    CLXLibraryDoc library(settings, ui);
    library.OnOpenDocument((folder.Path() / "lib/library.lxl").string());
    // Importing the flash folder puts the same titles in the library, so each can be matched
    // against the reader's list.
    library.ImportDirectory(flash.string(), false);

    lumosim::SimulatorOptions options;
    options.flash = flash;
    options.flashSize = UINT64_C(1) << 34;
    options.identifier = "FULL-READER";
    lumosim::Simulator reader(options);
    reader.Start();
    // The port is stored after the simulator starts and before the worker reads the settings.
    settings.WriteString(reader.DevicePath(), "DataComm", "ComPort");
    CLumoConnectFinal<CLXTransferWorker> worker(settings.Path());
    if (worker.Connect(nullptr, 0) != EB_ERR_SUCCESS ||
        !worker.WaitConnected(std::chrono::seconds(30))) {
        std::fprintf(stderr, "the simulated reader did not connect\n");
        return 1;
    }

    const std::string fetched = (lumolink::PrivateTempDir() / "__TITLES").string();
    const auto start = Clock::now();
    // The fetch of the reader's title list into a private temporary file starts the host timing.
    const int fetchResult = worker.FetchFile("__TITLES", fetched, 0, nullptr, "List of Titles", 0,
                                             1, lumo::kContextTitleList);
    const auto listed = Clock::now();
    lumo::MarkupFetchList markups;
    // Reads the fetched list, marks the library's cards that are on the reader, and fills markups
    // with annotation files to fetch.
    const int processResult =
        lumo::ProcessReaderTitleList(fetched, "FULL-READER", library, settings, markups);
    const auto processed = Clock::now();
    reader.Stop();

    int onReader = 0;
    for (int i = 0; i < library.GetCardCount(); ++i) onReader += library.CardAt(i).onReader;
    // Ten bit times per byte, as on a serial line with a start and a stop bit. A 500,000-byte list
    // takes 5,000,000 / 115,200, about 43.4 s.
    const double wire = static_cast<double>(list.size()) * 10 / kLineBitsPerSecond;
    // The host time covers both the unpaced fetch and the processing, so wire time is not part of
    // it.
    const double host = Seconds(processed - start);
    std::printf("reader of %d titles, a title list of %zu bytes\n", kTitles, list.size());
    std::printf("  the reader makes its list in %.3f s (must answer within %.0f s): %s\n", makeList,
                kOpenLimitSeconds, makeList < kOpenLimitSeconds ? "ok" : "MISSED");
    std::printf("  the list takes %.1f s on the wire at 115200 bit/s\n", wire);
    std::printf(
        "  the host fetches it (unpaced), marks %d titles on the reader and collects %zu "
        "markups to fetch in %.3f s (%.3f s of it after the fetch; target < %.0f s "
        "beyond the wire): %s\n",
        onReader, markups.remoteNames.size(), host, Seconds(processed - listed), kHostTargetSeconds,
        fetchResult == 0 && processResult == 0 && onReader == kTitles && host < kHostTargetSeconds
            ? "ok"
            : "MISSED");
    // The exit status needs the list made within the open limit, the host time under its target
    // and every title marked.
    return makeList < kOpenLimitSeconds && host < kHostTargetSeconds && onReader == kTitles ? 0 : 1;
}
