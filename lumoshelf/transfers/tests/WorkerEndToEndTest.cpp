/*
 * Runs CLXTransferWorker end to end against simulated readers on pseudo-terminals. The tests cover
 * sending and fetching, reading a reader's titles into a library, cancelling, a line that goes
 * quiet, re-plugging and swapping readers in a cradle, destroying the worker during a job, and the
 * port search. Each test either starts one reader and points the worker's settings at its device,
 * or plugs readers into a cradle link that the worker's port follows. Jobs report to a
 * RecordingWindow that the test waits on. The files the reader stores are read back from its flash
 * folder.
 */
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>

#include "library/LXLibraryDoc.h"
#include "library/ReaderTitleList.h"
#include "lumolink/platform/PrivateTempDir.h"
#include "lumosim/Simulator.h"
#include "settings/PortSearch.h"
#include "testing/EditionBuilder.h"
#include "testing/RecordingWindow.h"
#include "testing/TempFolderTest.h"
#include "transfers/LXTransfer.h"
#include "transfers/ReaderTitlesSync.h"
#include "transfers/TransferWorker.h"

using namespace lumotest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The url and username fields give the card the keys that FindCard("reader", "ebook:<title>")
// looks up.
std::string Info(const std::string& title) {
    return "Title=" + title + "\nAuthor=A. Writer\nurl=ebook:" + title + "\nusername=reader\n";
}

// A simulated reader on a pseudo-terminal and the worker connected to it.
class WorkerEndToEndTest : public lumotest::TempFolderTest {
protected:
    // The simulator keeps what it receives in dir/flash, which is where Flash() reads from. The
    // worker has to report itself connected within 20 seconds, or the test stops there.
    void StartReader(lumosim::SimulatorOptions options = {}) {
        options.flash = dir / "flash";
        options.identifier = "SIM-READER-7";
        reader = std::make_unique<lumosim::Simulator>(options);
        reader->Start();
        // The settings file is written before the worker is made from its path, so the worker sees
        // this port.
        Write("settings.ini", "[DataComm]\nComPort=" + reader->DevicePath() + "\nBaud=31\n");
        worker =
            std::make_unique<CLumoConnectFinal<CLXTransferWorker>>((dir / "settings.ini").string());
        // The listener counts connect-state changes. The first test checks that connecting
        // produced at least one.
        worker->SetConnectStateListener([this] { ++connectStates; });
        ASSERT_EQ(worker->Connect(nullptr, 0), EB_ERR_SUCCESS);
        ASSERT_TRUE(worker->WaitConnected(20s));
    }
    // A reader in a cradle: the worker's port is a link to the reader's pseudo-terminal, which
    // is made again, to another terminal, each time a reader is plugged in.
    void PlugIn(const std::string& identifier, const fs::path& flash, bool pace = false) {
        lumosim::SimulatorOptions options;
        options.flash = flash;
        options.identifier = identifier;
        options.link = dir / "cradle";
        options.pace = pace;
        fs::create_directories(flash);
        reader = std::make_unique<lumosim::Simulator>(options);
        reader->Start();
    }
    // The port is the cradle link and not a device, so the same worker reaches whichever reader
    // PlugIn last linked there.
    void ConnectToCradle() {
        Write("settings.ini", "[DataComm]\nComPort=" + (dir / "cradle").string() + "\nBaud=31\n");
        worker =
            std::make_unique<CLumoConnectFinal<CLXTransferWorker>>((dir / "settings.ini").string());
        ASSERT_EQ(worker->Connect(nullptr, 0), EB_ERR_SUCCESS);
        ASSERT_TRUE(worker->WaitConnected(20s));
    }
    // Polls every 20 ms until the worker's current reader has this identifier. Returns false after
    // 20 seconds.
    bool ConnectedTo(const std::string& identifier) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (worker->CurrentReader().identifier != identifier) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    // The worker is destroyed before the simulator it talks to, so any job ends while the reader
    // is still present.
    void TearDown() override {
        worker.reset();
        reader.reset();
        lumotest::TempFolderTest::TearDown();
    }
    std::string Flash(const std::string& name) { return lumotest::ReadFile(dir / "flash" / name); }

    std::unique_ptr<lumosim::Simulator> reader;
    std::unique_ptr<CLXTransferWorker> worker;
    // Atomic, so the listener can raise the count while the test reads it.
    std::atomic<int> connectStates{0};
};

TEST_F(WorkerEndToEndTest, SendsEditionsAPackageASystemImageAndAMarkup) {
    StartReader();
    EXPECT_GT(connectStates.load(), 0);
    std::string version, identifier;
    // The identifier must start with the simulator's 12-character id and may carry more after it.
    ASSERT_EQ(worker->GetVersionAndId(version, identifier), EB_ERR_SUCCESS);
    EXPECT_EQ(identifier.substr(0, 12), "SIM-READER-7");
    bool blank = true;
    ASSERT_EQ(worker->HasBlankSystem(blank), EB_ERR_SUCCESS);
    EXPECT_FALSE(blank);

    EditionBuilder moby;
    moby.entries = {{"info", Info("Moby"), 2}, {"package.opf", PackageXml("Moby Dick")}};
    // The reader stores the edition without these 5000 trailing bytes, but the job's size still
    // counts them.
    moby.trailingPadding = 5000;
    moby.WriteTo(dir / "moby.lx");
    const std::string mobyBytes = moby.Build();
    // A package edition is unpacked on the reader. kernel.bin is stored, but the wait entry is
    // not.
    EditionBuilder package;
    package.magic = kPackageMagic;
    package.entries = {{"kernel.bin", SystemImage(1, std::string(3000, 'k'))},
                       {"wait", "1"},
                       {"system.info", "about"}};
    package.WriteTo(dir / "update.lx");
    Write("sys.lff", SystemImage(2, std::string(2500, 's')));
    Write("moby.la", std::string(700, 'a'));

    auto window = std::make_shared<RecordingWindow>();
    const std::vector<std::string> files = {(dir / "moby.lx").string(),
                                            (dir / "update.lx").string(),
                                            (dir / "sys.lff").string(), (dir / "moby.la").string()};
    auto job = worker->StartSend(files, 1, window);
    ASSERT_TRUE(window->WaitEnded(120s));
    EXPECT_EQ(window->endResult, EB_ERR_SUCCESS);
    // The job size is the sum of the four local file sizes, padding included.
    EXPECT_EQ(job->Size(), fs::file_size(dir / "moby.lx") + fs::file_size(dir / "update.lx") +
                               fs::file_size(dir / "sys.lff") + fs::file_size(dir / "moby.la"));

    EXPECT_EQ(Flash("moby.lx"), mobyBytes.substr(0, mobyBytes.size() - 5000));
    EXPECT_EQ(Flash("kernel.bin"), SystemImage(1, std::string(3000, 'k')));
    EXPECT_FALSE(fs::exists(dir / "flash" / "wait"));
    EXPECT_EQ(Flash("sys.lff"), SystemImage(2, std::string(2500, 's')));
    EXPECT_EQ(Flash("moby.la"), std::string(700, 'a'));
    EXPECT_FALSE(worker->IsFirmwareMode());

    // The window's mutex is held while its reports are read.
    std::lock_guard lock(window->mutex);
    ASSERT_FALSE(window->reports.empty());
    const CLXTransfer& first = window->reports.front();
    // The first report takes its description from the title in the edition's package.opf and
    // counts all four files. The system image gets a one-file report named Firmware.
    EXPECT_EQ(first.Description(), "Moby Dick");
    EXPECT_EQ(first.FileCount(), 4);
    const auto firmware = std::find_if(window->reports.begin(), window->reports.end(),
                                       [](const CLXTransfer& r) { return r.FileCount() == 1; });
    ASSERT_NE(firmware, window->reports.end());
    EXPECT_EQ(firmware->Description(), "Firmware");
    EXPECT_TRUE(window->reports.back().IsComplete());
    EXPECT_EQ(window->reports.back().Description(), "Markups");
}

TEST_F(WorkerEndToEndTest, FetchesTheTitleListAndMarkups) {
    StartReader();
    EditionBuilder moby;
    moby.entries = {{"info", Info("Moby"), 2}};
    fs::create_directories(dir / "flash");
    moby.WriteTo(dir / "flash" / "moby.lx");
    Write("flash/moby.lh", "highlights");

    const auto titles = dir / "__TITLES";
    // Fetches the reader's title list into a local file under the title-list context.
    ASSERT_EQ(worker->FetchFile("__TITLES", titles.string(), 0, nullptr, "List of Titles", 0, 1,
                                lumo::kContextTitleList),
              EB_ERR_SUCCESS);
    // The conversion rewrites the file in place. It adds a "[LumoBook]" header with CRLF, ends
    // every later line with LF alone and drops the trailing NUL. The LH flag reads yes because
    // moby.lh is on the reader.
    ASSERT_EQ(ConvertReaderTitleList(titles.string()), 0);
    const std::string list = lumotest::ReadFile(titles);
    EXPECT_EQ(list.substr(0, 12), "[LumoBook]\r\n");
    EXPECT_NE(list.find("TITLECOUNT=1\n"), std::string::npos);
    EXPECT_NE(list.find("filename=\"moby.lx\""), std::string::npos);
    EXPECT_NE(list.find("LH=\"yes\""), std::string::npos);
    EXPECT_EQ(list.find('\r', 12), std::string::npos);
    EXPECT_NE(list.back(), '\0');

    // A long local path is received under a short name and moved into place.
    fs::path longFolder = dir;
    while (longFolder.string().size() < 240) longFolder /= std::string(30, 'm');
    fs::create_directories(longFolder);
    // The dialog names an edition copied home by its file name, a markup as markups.
    auto window = std::make_shared<RecordingWindow>();
    // Remote names and local paths are paired by position: moby.lh goes into the long folder and
    // moby.lx to home.lx.
    worker->StartFetch({"moby.lh", "moby.lx"},
                       {(longFolder / "moby.lh").string(), (dir / "home.lx").string()}, 1, window);
    ASSERT_TRUE(window->WaitEnded(60s));
    EXPECT_EQ(window->endResult, EB_ERR_SUCCESS);
    EXPECT_EQ(lumotest::ReadFile(longFolder / "moby.lh"), "highlights");
    EXPECT_EQ(lumotest::ReadFile(dir / "home.lx"), lumotest::ReadFile(dir / "flash/moby.lx"));
    ASSERT_FALSE(window->reports.empty());
    EXPECT_EQ(window->reports.front().Description(), "Markups");
    EXPECT_EQ(window->reports.back().Description(), "moby.lx");
}

// A library UI that shows nothing, answers no to every question and ignores view updates.
class SilentLibraryUI : public ILXLibraryUI {
public:
    void ShowMessage(const std::string&, const std::string&, Icon) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    void UpdateAllViews(int, const CLXCard*) override {}
};

TEST_F(WorkerEndToEndTest, ReadsTheReadersTitlesAndMarkupsIntoTheLibrary) {
    StartReader();
    CLXSettingsStore& settings = worker->Settings();
    fs::create_directories(dir / "lib/Books");
    settings.WriteString((dir / "lib/Books").string(), "Data Locations", "BookDir");
    SilentLibraryUI ui;
    // The library is given the worker as its third argument.
    CLXLibraryDoc library(settings, ui, worker.get());
    ASSERT_TRUE(library.OnOpenDocument((dir / "lib/library.lxl").string()));
    // Each edition goes both to the PC and to the reader. gone is not added to the library, so its
    // markup on the reader must not be queued.
    for (const std::string name : {"moby", "tale", "gone"}) {
        EditionBuilder edition;
        edition.entries = {{"info", Info(name), 2}};
        edition.WriteTo(dir / (name + ".lx"));
        fs::create_directories(dir / "flash");
        edition.WriteTo(dir / "flash" / (name + ".lx"));
        if (name == "gone") continue;
        ASSERT_EQ(library.AddTitleFromFile((dir / (name + ".lx")).string(), false), 1);
    }
    Write("flash/moby.la", "annotations");
    Write("flash/moby.ln", "notes");
    Write("flash/gone.lh", "highlights of a title the library does not hold");

    tPI_STRING deviceId;
    // The device id is exactly the simulator's identifier. It names the reader's markup folder
    // under the book folder.
    ASSERT_EQ(worker->GetStatus()->GetDeviceID(deviceId), EB_ERR_SUCCESS);
    const std::string readerId = deviceId.str();
    EXPECT_EQ(readerId, "SIM-READER-7");
    const auto titles = lumolink::PrivateTempDir() / "__TITLES";
    ASSERT_EQ(worker->FetchFile("__TITLES", titles.string(), 0, nullptr, "List of Titles", 0, 1,
                                lumo::kContextTitleList),
              EB_ERR_SUCCESS);
    lumo::MarkupFetchList fetch;
    ASSERT_EQ(lumo::ProcessReaderTitleList(titles.string(), readerId, library, settings, fetch), 0);
    ASSERT_EQ(fetch.remoteNames, (std::vector<std::string>{"moby.la", "moby.ln"}));
    // Only the two held titles have cards, and each is marked as on the reader.
    for (int i = 0; i < library.GetCardCount(); ++i) EXPECT_EQ(library.CardAt(i).onReader, 1u);

    auto window = std::make_shared<RecordingWindow>();
    // The queued names and paths go straight into a fetch job. Its success count then tells
    // AttachFetchedMarkups how many queued files to attach.
    auto job = worker->StartFetch(fetch.remoteNames, fetch.localPaths, 1, window);
    ASSERT_TRUE(window->WaitEnded(60s));
    ASSERT_EQ(job->SucceededCount(), 2u);
    EXPECT_EQ(lumo::AttachFetchedMarkups(library, fetch, job->SucceededCount()), 2);
    const int moby = library.FindCard("reader", "ebook:moby");
    ASSERT_GE(moby, 0);
    ASSERT_EQ(library.CardAt(moby).markups.size(), 2u);
    EXPECT_EQ(library.CardAt(moby).markups[0].readerId, readerId);
    // The markups land in the folder named after the reader id inside BookDir.
    EXPECT_EQ(lumotest::ReadFile(dir / "lib/Books/SIM-READER-7/moby.la"), "annotations");
    EXPECT_EQ(lumotest::ReadFile(dir / "lib/Books/SIM-READER-7/moby.ln"), "notes");
}

// A paced reader stays in the middle of big.la long enough to cancel after two reports. The job
// then ends as cancelled before next.la is stored.
TEST_F(WorkerEndToEndTest, CancellingAPacedSendStopsTheJob) {
    lumosim::SimulatorOptions options;
    options.pace = true;
    StartReader(options);
    Write("big.la", std::string(200000, 'b'));
    Write("next.la", std::string(100, 'n'));
    auto window = std::make_shared<RecordingWindow>();
    auto job =
        worker->StartSend({(dir / "big.la").string(), (dir / "next.la").string()}, 1, window);
    ASSERT_TRUE(window->WaitReports(2, 60s));
    worker->CancelJob(job);
    ASSERT_TRUE(window->WaitEnded(60s));
    EXPECT_EQ(window->endResult, EB_ERR_OPERATION_CANCELLED);
    EXPECT_FALSE(fs::exists(dir / "flash" / "next.la"));
}

// The reader goes silent in the middle of a file for longer than the link's own retransmission
// lasts, then answers again: the link comes back and the file is sent again, whole.
TEST_F(WorkerEndToEndTest, AFileThatTheLineLostIsSentAgainWhenTheReaderIsBack) {
    lumosim::SimulatorOptions options;
    options.pace = true;
    StartReader(options);
    // The reader goes silent for 10 seconds while the 60000-byte file is on its way. Exactly one
    // retry is recorded for big.la, and no report carries an error.
    const std::string bytes(60000, 'b');
    Write("big.la", bytes);
    Write("next.la", "next");
    auto window = std::make_shared<RecordingWindow>();
    worker->StartSend({(dir / "big.la").string(), (dir / "next.la").string()}, 1, window);
    ASSERT_TRUE(window->WaitReports(2, 60s));
    reader->SetSilent(true);
    std::this_thread::sleep_for(10s);
    reader->SetSilent(false);
    ASSERT_TRUE(window->WaitEnded(120s));
    EXPECT_EQ(window->endResult, EB_ERR_SUCCESS);
    EXPECT_EQ(window->retries, std::vector<std::string>{"big.la 2/3"});
    EXPECT_EQ(Flash("big.la"), bytes);
    EXPECT_EQ(Flash("next.la"), "next");
    for (const CLXTransfer& report : window->reports) EXPECT_EQ(report.EbError(), EB_ERR_SUCCESS);
}

// The reader is unplugged in the middle of a file and plugged in again a second later, before
// the link's own time-out: the file is sent again from its creation on the new connection, and
// the rest of the job follows. The reader is never asked to write to a file it does not have.
TEST_F(WorkerEndToEndTest, AReaderPluggedInAgainGetsTheInterruptedFileAnewAndTheRest) {
    PlugIn("SIM-READER-7", dir / "flash", true);
    ConnectToCradle();
    const std::string big(60000, 'b');
    Write("big.la", big);
    Write("next.la", "next");
    Write("last.la", "last");
    auto window = std::make_shared<RecordingWindow>();
    worker->StartSend(
        {(dir / "big.la").string(), (dir / "next.la").string(), (dir / "last.la").string()}, 1,
        window);
    ASSERT_TRUE(window->WaitReports(2, 60s));
    // Connection numbers rise with each new connection. The later check shows the job finished on
    // a new connection to the same identifier.
    const unsigned before = worker->CurrentReader().number;
    // The simulator is destroyed to stand for an unplugged reader. The replacement uses the same
    // flash folder, so the files end up whole in one place.
    reader.reset();
    std::this_thread::sleep_for(1s);
    PlugIn("SIM-READER-7", dir / "flash", true);
    ASSERT_TRUE(window->WaitEnded(120s));
    EXPECT_EQ(window->endResult, EB_ERR_SUCCESS);
    EXPECT_EQ(window->retries, std::vector<std::string>{"big.la 2/3"});
    EXPECT_GT(worker->CurrentReader().number, before);
    // A count of zero aborts means the new reader got no request for a file it does not have.
    EXPECT_EQ(reader->Session().aborts, 0u);
    EXPECT_EQ(Flash("big.la"), big);
    EXPECT_EQ(Flash("next.la"), "next");
    EXPECT_EQ(Flash("last.la"), "last");
}

// Another reader takes the first one's place in the cradle within a second. Jobs made for the
// first reader neither fetch from the other nor send to it, and a fetch on the first one's
// connection leaves the file here as it was.
TEST_F(WorkerEndToEndTest, NothingMeantForOneReaderGoesToOrComesFromAnother) {
    PlugIn("READER-A", dir / "flash-a");
    ConnectToCradle();
    // The connection is saved so later jobs can be bound to reader A after reader B has taken the
    // cradle.
    const lumo::ReaderConnection readerA = worker->CurrentReader();
    EXPECT_EQ(readerA.identifier, "READER-A");
    // The local copy and B's copy differ, so any fetch from B would visibly change the local file.
    Write("a/moby.la", "annotations of reader A");
    Write("flash-b/moby.la", "annotations of reader B");
    Write("title.la", "for reader A");

    reader.reset();
    std::this_thread::sleep_for(300ms);
    PlugIn("READER-B", dir / "flash-b");
    ASSERT_TRUE(ConnectedTo("READER-B"));
    EXPECT_GT(worker->CurrentReader().number, readerA.number);

    auto fetched = std::make_shared<RecordingWindow>();
    // Fetch, send and FetchFile are each bound to reader A. The first two end with
    // kOtherReaderConnected, and FetchFile with reader A's number returns
    // EB_ERR_STATUS_NOT_CONNECTED.
    auto fetch =
        worker->StartFetch({"moby.la"}, {(dir / "a/moby.la").string()}, 1, fetched, readerA);
    ASSERT_TRUE(fetched->WaitEnded(60s));
    EXPECT_EQ(fetched->endResult, lumo::kOtherReaderConnected);
    EXPECT_EQ(fetch->SucceededCount(), 0u);
    EXPECT_EQ(lumotest::ReadFile(dir / "a/moby.la"), "annotations of reader A");

    auto sent = std::make_shared<RecordingWindow>();
    worker->StartSend({(dir / "title.la").string()}, 1, sent, readerA);
    ASSERT_TRUE(sent->WaitEnded(60s));
    EXPECT_EQ(sent->endResult, lumo::kOtherReaderConnected);
    EXPECT_FALSE(fs::exists(dir / "flash-b/title.la"));

    EXPECT_EQ(worker->FetchFile("moby.la", (dir / "a/moby.la").string(), 0, nullptr, {}, 0, 1,
                                lumo::kContextFetchedMarkup, readerA.number),
              EB_ERR_STATUS_NOT_CONNECTED);
    EXPECT_EQ(lumotest::ReadFile(dir / "a/moby.la"), "annotations of reader A");

    // A job made without a reader in mind is for the one connected when it starts.
    auto own = std::make_shared<RecordingWindow>();
    fs::create_directories(dir / "b");
    worker->StartFetch({"moby.la"}, {(dir / "b/moby.la").string()}, 1, own);
    ASSERT_TRUE(own->WaitEnded(60s));
    EXPECT_EQ(own->endResult, EB_ERR_SUCCESS);
    EXPECT_EQ(lumotest::ReadFile(dir / "b/moby.la"), "annotations of reader B");
}

TEST_F(WorkerEndToEndTest, DestroyingTheWorkerDuringAJobEndsTheJobFirst) {
    lumosim::SimulatorOptions options;
    options.pace = true;
    StartReader(options);
    Write("big.la", std::string(200000, 'b'));
    auto window = std::make_shared<RecordingWindow>();
    // The same large file is listed twice on a paced reader, so the job is still running when the
    // worker is destroyed. Destroying it has to end the job as cancelled within 15 seconds.
    worker->StartSend({(dir / "big.la").string(), (dir / "big.la").string()}, 1, window);
    ASSERT_TRUE(window->WaitReports(1, 60s));
    const auto start = std::chrono::steady_clock::now();
    worker.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    EXPECT_TRUE(window->ended);
    EXPECT_EQ(window->endResult, EB_ERR_OPERATION_CANCELLED);
}

TEST_F(WorkerEndToEndTest, AJobWithoutAReaderEndsWithTheLinkState) {
    lumosim::SimulatorOptions options;
    StartReader(options);
    // The reader is silenced and the worker disconnected. The job then ends with an error that is
    // neither success nor cancellation.
    reader->SetSilent(true);
    worker->Disconnect();
    Write("a.la", "annotations");
    auto window = std::make_shared<RecordingWindow>();
    worker->StartSend({(dir / "a.la").string()}, 1, window);
    ASSERT_TRUE(window->WaitEnded(60s));
    EXPECT_NE(window->endResult, EB_ERR_SUCCESS);
    EXPECT_NE(window->endResult, EB_ERR_OPERATION_CANCELLED);
}

// The worker as the port search drives it.
class WorkerSearchLink : public lumo::CLXPortSearchLink {
public:
    explicit WorkerSearchLink(CLXTransferWorker& worker) : worker_(worker) {}
    int Disconnect() override { return worker_.Disconnect(); }
    int Connect(const char* port, int mask) override {
        // The search passes the baud mask as an int, and it is cast back to the worker's type.
        return worker_.Connect(port, static_cast<BAUD_BITS_MASK>(mask));
    }
    int GetEbConnectState() override { return worker_.GetEbConnectState(); }

private:
    CLXTransferWorker& worker_;
};

// Records what the search reports for each port and how it ends. The state sits under one mutex,
// and SearchDone wakes the waiting test. Port numbers are 0 to 5, matching the six searched ports,
// and an outcome of 0 means the search has not ended.
class SearchResult : public lumo::CLXPortSearchView {
public:
    void SetStatusLine(int port, const std::string& text) override {
        std::lock_guard lock(mutex);
        lines[port] = text;
    }
    void SetMessageLine(const std::string&) override {}
    void SearchDone(lumo::PortSearchOutcome result, int port) override {
        std::lock_guard lock(mutex);
        outcome = result;
        found = port;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::string lines[6];
    int outcome = 0;
    int found = -1;
};

TEST_F(WorkerEndToEndTest, ThePortSearchFindsTheReaderAmongAbsentAndBusyPorts) {
    StartReader();
    lumosim::SimulatorOptions otherOptions;
    otherOptions.flash = dir / "other-flash";
    // A silent simulator answers nothing, so its port is present but has no reader on it.
    otherOptions.silent = true;  // a device that is not a reader
    lumosim::Simulator other(otherOptions);
    other.Start();
    // A port that another program holds.
    int master = -1, slave = -1;
    char busyPort[256] = {};
    ASSERT_EQ(openpty(&master, &slave, busyPort, nullptr, nullptr), 0);
    // Holding an exclusive lock on the terminal makes this port look held by another program.
    ASSERT_EQ(flock(slave, LOCK_EX | LOCK_NB), 0);
    // The worker is disconnected so the search alone drives connecting.
    worker->Disconnect();
    CLXSettingsStore& settings = worker->Settings();
    settings.WriteString("/dev/lumo-absent-1", "DataComm", "COM1");
    settings.WriteString(other.DevicePath(), "DataComm", "COM2");
    settings.WriteString("/dev/lumo-absent-3", "DataComm", "COM3");
    settings.WriteString(reader->DevicePath(), "DataComm", "COM4");
    settings.WriteString("/dev/lumo-absent-5", "DataComm", "COM5");
    settings.WriteString(busyPort, "DataComm", "COM6");

    WorkerSearchLink link(*worker);
    SearchResult view;
    lumo::CLXPortSearch search(link, view, 10s);
    std::vector<lumo::SearchedPort> ports;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "COM" + std::to_string(i + 1);
        // Ports are named COM1 to COM6 and their paths come from the settings, so the reader on
        // COM4 is expected at index 3.
        ports.push_back({name, settings.StringOr("DataComm", name)});
    }
    search.Start(ports);
    {
        std::unique_lock lock(view.mutex);
        ASSERT_TRUE(view.changed.wait_for(lock, 60s, [&] { return view.outcome != 0; }));
    }
    // The search is joined before the link and view it references go out of scope.
    search.Join();
    EXPECT_EQ(view.outcome, lumo::kReaderFound);
    EXPECT_EQ(view.found, 3);
    EXPECT_EQ(view.lines[0], "Port Absent");
    EXPECT_EQ(view.lines[1], "Port Present, Lumo eBook Not Attached");
    EXPECT_EQ(view.lines[3], "Port Present, Lumo eBook Attached");
    EXPECT_EQ(view.lines[5], "Port Present, Other Device Attached");
    other.Stop();
    ::close(slave);
    ::close(master);
}

}  // namespace
