#include <QAction>
#include <QApplication>
#include <fstream>

#include <QElapsedTimer>
#include <QLabel>
#include "testing/TestApp.h"

#include "library/LXLibraryDoc.h"
#include "library/SettingsStore.h"
#include "lumosim/Simulator.h"
#include "testing/EditionBuilder.h"
#include "testing/RecordingPrompts.h"
#include "testing/TempFolderTest.h"
#include "transfers/TransferWorker.h"
#include "ui/LibListView.h"
#include "ui/LibraryWindowUi.h"
#include "ui/MainWindow.h"
#include "ui/ReaderStartup.h"
#include "ui/ReaderWindowLink.h"

using namespace lumotest;
namespace fs = std::filesystem;

namespace {

bool pumpUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

// The program's window on a library with one title, and a simulated reader that holds the title
// and its annotations, where the reader's markups are always read.
class ReaderWindowLinkTest : public lumotest::TempFolderTest {};

TEST_F(ReaderWindowLinkTest, ANewConnectionReadsTheReadersTitlesAndMarkups) {
    TestApp();
    fs::create_directories(dir / "lib/Books");
    fs::create_directories(dir / "flash");
    EditionBuilder moby;
    moby.entries = {{"info", "Title=Moby\nurl=ebook:moby\nusername=reader\n", 2}};
    moby.WriteTo(dir / "moby.lx");
    moby.WriteTo(dir / "flash/moby.lx");
    std::ofstream(dir / "flash/moby.la") << "annotations";

    lumosim::SimulatorOptions options;
    options.flash = dir / "flash";
    options.identifier = "WINDOW-READER";
    lumosim::Simulator reader(options);
    reader.Start();
    std::ofstream(dir / "settings.ini")
        << "[Data Locations]\nBookDir=" << (dir / "lib/Books").string()
        << "\n[DataComm]\nComPort=" << reader.DevicePath()
        << "\nBaud=31\n[WINDOW-READER]\nUpload Markups=2\n";

    {
        CLXSettingsStore settings((dir / "settings.ini").string());
        CLXSettingsStore profile((dir / "profile.ini").string());
        RecordingPrompts prompts;
        ReaderStartupHooks hooks;
        TransferWorkerOwner worker((dir / "settings.ini").string());
        ReaderWindowLink link(*worker, prompts, hooks);
        LibraryWindowUi documentUi(prompts);
        CLXLibraryDoc document(settings, documentUi, hooks.systemImageSender);
        MainWindow window(document, profile, prompts, documentUi);
        ASSERT_TRUE(document.OnOpenDocument((dir / "lib/library.lxl").string()));
        ASSERT_EQ(document.AddTitleFromFile((dir / "moby.lx").string(), false), 1);
        window.showLibrary();
        link.attach(window, document);
        EXPECT_TRUE(window.readerActions().serialPort->isEnabled());
        EXPECT_FALSE(window.readerActions().send->isEnabled());

        ASSERT_EQ(hooks.connect(), 0);
        ASSERT_TRUE(pumpUntil([&] { return !document.CardAt(0).markups.empty(); }));
        const CLXMarkup& markup = document.CardAt(0).markups[0];
        EXPECT_EQ(markup.readerId, "WINDOW-READER");
        EXPECT_EQ(markup.path, (dir / "lib/Books/WINDOW-READER/moby.la").string());
        EXPECT_EQ(document.CardAt(0).onReader, 1u);
        ASSERT_TRUE(pumpUntil(
            [&] { return window.readerStatePane().text() == "Lumo eBook WINDOW-READER ready"; }));

        window.listView().selectAll();
        EXPECT_TRUE(pumpUntil([&] { return window.readerActions().send->isEnabled(); }));
        reader.SetSilent(true);
        EXPECT_TRUE(pumpUntil([&] {
            return window.readerStatePane().text() ==
                   "Lumo eBook not found.  Is it docked and turned on?";
        }));
        EXPECT_FALSE(window.readerActions().send->isEnabled());
        EXPECT_TRUE(prompts.told.empty());
    }
    reader.Stop();
}

// The cradle plugged in after the start: its port appears, and the program connects as it does
// at start-up, without a restart.
TEST_F(ReaderWindowLinkTest, AReaderWhosePortAppearsLaterIsConnected) {
    TestApp();
    fs::create_directories(dir / "lib/Books");
    fs::create_directories(dir / "flash");
    const fs::path port = dir / "cradle/tty";
    std::ofstream(dir / "settings.ini")
        << "[Data Locations]\nBookDir=" << (dir / "lib/Books").string()
        << "\n[DataComm]\nComPort=" << port.string()
        << "\nBaud=31\n[LATE-READER]\nUpload Markups=0\n";
    {
        CLXSettingsStore settings((dir / "settings.ini").string());
        CLXSettingsStore profile((dir / "profile.ini").string());
        RecordingPrompts prompts;
        ReaderStartupHooks hooks;
        TransferWorkerOwner worker((dir / "settings.ini").string());
        ReaderWindowLink link(*worker, prompts, hooks);
        LibraryWindowUi documentUi(prompts);
        CLXLibraryDoc document(settings, documentUi, hooks.systemImageSender);
        MainWindow window(document, profile, prompts, documentUi);
        ASSERT_TRUE(document.OnOpenDocument((dir / "lib/library.lxl").string()));
        window.showLibrary();
        link.attach(window, document);
        EXPECT_NE(hooks.connect(), 0);

        // The folder of the port does not exist yet either, as /dev/serial/by-id before the
        // first adapter.
        fs::create_directories(port.parent_path());
        lumosim::SimulatorOptions options;
        options.flash = dir / "flash";
        options.identifier = "LATE-READER";
        options.link = port;
        lumosim::Simulator reader(options);
        reader.Start();
        EXPECT_TRUE(pumpUntil(
            [&] { return window.readerStatePane().text() == "Lumo eBook LATE-READER ready"; }));
        reader.Stop();
    }
}

// A title sent shows as on the reader as soon as the job has ended well.
TEST_F(ReaderWindowLinkTest, ATitleSentShowsAsOnTheReaderAtOnce) {
    TestApp();
    fs::create_directories(dir / "lib/Books");
    fs::create_directories(dir / "flash");
    EditionBuilder emma;
    emma.entries = {{"info", "Title=Emma\nurl=ebook:emma\nusername=reader\n", 2}};
    emma.WriteTo(dir / "emma.lx");
    lumosim::SimulatorOptions options;
    options.flash = dir / "flash";
    options.identifier = "SEND-READER";
    lumosim::Simulator reader(options);
    reader.Start();
    std::ofstream(dir / "settings.ini")
        << "[Data Locations]\nBookDir=" << (dir / "lib/Books").string()
        << "\n[DataComm]\nComPort=" << reader.DevicePath()
        << "\nBaud=31\n[SEND-READER]\nUpload Markups=0\n";
    {
        CLXSettingsStore settings((dir / "settings.ini").string());
        CLXSettingsStore profile((dir / "profile.ini").string());
        RecordingPrompts prompts;
        ReaderStartupHooks hooks;
        TransferWorkerOwner worker((dir / "settings.ini").string());
        ReaderWindowLink link(*worker, prompts, hooks);
        LibraryWindowUi documentUi(prompts);
        CLXLibraryDoc document(settings, documentUi, hooks.systemImageSender);
        MainWindow window(document, profile, prompts, documentUi);
        ASSERT_TRUE(document.OnOpenDocument((dir / "lib/library.lxl").string()));
        ASSERT_EQ(document.AddTitleFromFile((dir / "emma.lx").string(), false), 1);
        window.showLibrary();
        link.attach(window, document);
        ASSERT_EQ(hooks.connect(), 0);
        ASSERT_TRUE(pumpUntil(
            [&] { return window.readerStatePane().text() == "Lumo eBook SEND-READER ready"; }));
        EXPECT_EQ(document.CardAt(0).onReader, 0u);

        window.listView().selectAll();
        ASSERT_TRUE(pumpUntil([&] { return window.readerActions().send->isEnabled(); }));
        window.readerActions().send->trigger();
        EXPECT_TRUE(pumpUntil([&] { return document.CardAt(0).onReader == 1u; }));
        EXPECT_TRUE(fs::exists(dir / "flash" / fs::path(document.CardAt(0).storedPath).filename()));
        EXPECT_TRUE(prompts.told.empty());
    }
    reader.Stop();
}

}  // namespace
