/*
 * Drives the Reader Settings command end to end against a simulated reader. The test starts the
 * simulator, writes settings that point at its device, and builds the program's objects in the
 * order the program uses. The action stays disabled until the reader connects. A zero-delay timer
 * then fills the modal sheet's three pages and presses OK, and the test waits for the job to
 * re-enable the action. Finally it reads back what the simulator holds.
 */
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>

#include "library/LXLibraryDoc.h"
#include "library/SettingsStore.h"
#include "settings/LXConfigPage.h"
#include "settings/LXConfigSheet.h"
#include "testing/ReaderFixture.h"
#include "ui/LibraryWindowUi.h"
#include "ui/MainWindow.h"
#include "ui/ReaderSettingsCommand.h"
#include "ui/ReaderStartup.h"
#include "ui/ReaderWindowLink.h"

namespace fs = std::filesystem;

namespace {

class ReaderSettingsCommandTest : public ReaderFixture {};

// The program's way: the Reader Settings command of the main window opens the sheet while the
// reader is connected, and the files of its pages reach the reader in one job.
TEST_F(ReaderSettingsCommandTest, TheReaderSettingsCommandChangesTheReader) {
    lumosim::SimulatorOptions options;
    options.flash = dir / "flash";
    options.identifier = kReaderId;
    // Both folders must exist before the simulator starts and before the settings name the book
    // folder.
    fs::create_directories(dir / "flash");
    fs::create_directories(dir / "lib/Books");
    reader = std::make_unique<lumosim::Simulator>(options);
    reader->Start();
    // ComPort names the simulator's own device; "Upload Markups=1" is the starting value that the
    // sheet's uploadAlways choice replaces.
    Write("settings.ini", "[Data Locations]\nBookDir=" + (dir / "lib/Books").string() +
                              "\n[DataComm]\nComPort=" + reader->DevicePath() + "\nBaud=31\n[" +
                              kReaderId + "]\nUpload Markups=1\n");
    {
        // These objects live in the block, so they are gone before the simulator is stopped.
        CLXSettingsStore settings((dir / "settings.ini").string());
        CLXSettingsStore profile((dir / "profile.ini").string());
        ReaderStartupHooks hooks;
        TransferWorkerOwner programWorker((dir / "settings.ini").string());
        ReaderWindowLink link(*programWorker, prompts, hooks);
        LibraryWindowUi documentUi(prompts);
        CLXLibraryDoc document(settings, documentUi, hooks.systemImageSender);
        MainWindow window(document, profile, prompts, documentUi);
        ASSERT_TRUE(document.OnOpenDocument((dir / "lib/library.lxl").string()));
        window.showLibrary();
        link.attach(window, document);
        QAction& action = *window.readerActions().readerSettings;
        ReaderSettingsCommand command(link, *programWorker, action, window, prompts);
        EXPECT_FALSE(action.isEnabled());

        // A result of 0 means the connection started.
        ASSERT_EQ(hooks.connect(), 0);
        ASSERT_TRUE(PumpUntil([&] { return action.isEnabled(); }));
        bool sheetSeen = false;
        // The sheet is modal, so the timer acts inside trigger's event loop. If the cast fails,
        // ASSERT_NE leaves only this lambda, sheetSeen stays false, and the check after trigger
        // fails.
        QTimer::singleShot(0, [&] {
            auto* sheet = qobject_cast<CLXConfigSheet*>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            sheetSeen = true;
            Child<QCalendarWidget>(*sheet->Page(0), "date").setSelectedDate(QDate(2031, 7, 4));
            Child<QTimeEdit>(*sheet->Page(0), "time").setTime(QTime(10, 20, 30));
            sheet->SetCurrentPage(1);
            ChooseStyle(*sheet->Page(1), 6);
            TypeSeparator(*sheet->Page(1), "dateSeparator", ".");
            Child<QRadioButton>(*sheet->Page(1), "hour24").click();
            sheet->SetCurrentPage(2);
            // A value of 2 arrives as 120 seconds on the reader.
            Child<QSpinBox>(*sheet->Page(2), "autoTimeout").setValue(2);
            Child<QRadioButton>(*sheet->Page(2), "uploadAlways").click();
            Child<QDialogButtonBox>(*sheet, "").button(QDialogButtonBox::Ok)->click();
        });
        action.trigger();
        ASSERT_TRUE(sheetSeen);
        EXPECT_FALSE(action.isEnabled());  // the job runs
        ASSERT_TRUE(PumpUntil([&] { return action.isEnabled(); }));

        // Style 6 becomes dateFormat 6 and hour24 becomes timeFormat 1; the test never typed the
        // time separator.
        const lumosim::ReaderSettings applied = reader->Settings();
        EXPECT_EQ(applied.dateFormat, 6);
        EXPECT_EQ(applied.dateSeparator, '.');
        EXPECT_EQ(applied.timeFormat, 1);
        EXPECT_EQ(applied.timeSeparator, ':');
        EXPECT_EQ(applied.autoOffSeconds, 120);
        EXPECT_EQ(applied.lastError, 0);
        const auto now = applied.clock.Now();
        EXPECT_EQ(now.year, 2031);
        EXPECT_EQ(now.month, 7);
        EXPECT_EQ(now.day, 4);
        EXPECT_EQ(now.hour, 10);
        // The uploadAlways choice is stored as "2" in the reader's own section.
        EXPECT_EQ(settings.StringOr(kReaderId, "Upload Markups"), "2");
        EXPECT_TRUE(prompts.told.isEmpty()) << prompts.told.join(" | ").toStdString();
    }
    reader->Stop();
}

}  // namespace
