// The reader restarts after a software update: the window connects again by itself as soon as it
// answers, and says so. The test prints the seconds from the reader answering again to "ready".
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <memory>

#include "DemoLibrary.h"
#include "lumosim/Simulator.h"
#include "lumowriter/ReaderSoftware.h"
#include "online/LXUpdateDlg.h"
#include "online/ServerSettings.h"
#include "testing/ChildProcess.h"
#include "testing/RecordingPrompts.h"
#include "testing/TestApp.h"
#include "transfers/TransferWorker.h"
#include "ui/MainWindow.h"
#include "ui/OnlineCommands.h"
#include "ui/ProgramSession.h"
#include "ui/ReaderWindowLink.h"
#include "widgets/TextConversion.h"

namespace {

constexpr const char* kReaderId = "UPDATED-READER";

bool PumpUntil(const std::function<bool()>& condition, int limitMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

TEST(UpdateReconnect, TheWindowIsReadyAgainSoonAfterTheUpdatedReaderAnswers) {
    TestApp();
    DemoLibrary library;
    QDir(library.folder.path()).mkpath("flash");
    QDir(library.folder.path()).mkpath("packages");
    std::string package, error;
    ASSERT_TRUE(
        lumowriter::PackReaderSoftware({{"kernel", lumowriter::SystemImage("new kernel", 1)}},
                                       "001.025-RM-025-R", package, error));
    std::ofstream(toBytes(library.path("packages/001.025.lx")), std::ios::binary) << package;
    lumotest::ChildProcess server(
        {LUMOSERVER_PATH, "--packages", toBytes(library.path("packages"))});
    const std::string first = server.ReadLine();
    ASSERT_TRUE(StoreServerUrl(library.settings, first.substr(first.rfind(' ') + 1)));

    lumosim::SimulatorOptions options;
    options.flash = toBytes(library.path("flash"));
    options.identifier = kReaderId;
    options.firmware = "001.024-RM-024-R";
    options.restartOnUpdate = true;
    options.restartTimeMs = 3000;
    lumosim::Simulator reader(options);
    reader.Start();
    library.settings.WriteString(reader.DevicePath(), "DataComm", "ComPort");
    library.settings.WriteNumber(1, kReaderId, "Upload Markups");

    RecordingPrompts prompts;
    ProgramSession session(prompts);
    TransferWorkerOwner worker(toBytes(library.settingsPath()));
    ReaderWindowLink link(*worker, prompts, session.readerHooks());
    ProgramSession::Options start;
    start.settingsPath = library.settingsPath();
    ASSERT_EQ(session.start(start), ProgramSession::Outcome::Running);
    MainWindow& window = *session.window();
    link.attach(window, *session.document());
    OnlineCommands online(window, *session.document(), *worker, link, prompts);
    QLabel& pane = window.readerStatePane();
    const QString ready = QString("Lumo eBook %1 ready").arg(kReaderId);
    ASSERT_TRUE(PumpUntil([&] { return pane.text() == ready; }));

    // The user starts the update and leaves the dialog open, "Done" and all, for a while: the
    // window says that it connects while the reader restarts, and that the reader is ready as
    // soon as it is, with the dialog still open.
    QElapsedTimer sinceAnswering;
    bool restarted = false;
    QStringList shown;
    bool readyWithTheDialogOpen = false;
    QString updateLog;
    // A machine without a browser: the update's page is told where the user looks, its log.
    prompts.browserStarts = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (reader.Restarting()) restarted = true;
        if (restarted && !reader.Restarting() && !sinceAnswering.isValid()) sinceAnswering.start();
        if (shown.isEmpty() || shown.back() != pane.text()) shown << pane.text();
        auto* update = qobject_cast<CLXUpdateDlg*>(QApplication::activeModalWidget());
        if (!update || update->findChild<QPushButton*>("cancel")->text() != "Done") return;
        // The browser's failure is logged when its start has failed, which may come after the
        // reader is ready.
        const QString log = update->findChild<QPlainTextEdit*>("log")->toPlainText();
        if (sinceAnswering.isValid() && pane.text() == ready &&
            log.contains("The default web browser could not be started.")) {
            readyWithTheDialogOpen = true;
            updateLog = log;
            update->reject();
        } else if (sinceAnswering.isValid() && sinceAnswering.elapsed() > 30000) {
            update->reject();
        }
    });
    user.start(10);
    window.onlineActions().softwareUpdate->trigger();
    ASSERT_TRUE(PumpUntil([&] { return sinceAnswering.isValid() && pane.text() == ready; }))
        << "restarted " << restarted << ", the reader pane showed "
        << shown.join(" | ").toStdString();
    const double seconds = sinceAnswering.elapsed() / 1000.0;
    std::printf("reconnect: %.2f s from the reader answering again to \"%s\"\n", seconds,
                qPrintable(pane.text()));
    EXPECT_LT(seconds, 5.0);
    EXPECT_TRUE(readyWithTheDialogOpen) << shown.join(" | ").toStdString();
    EXPECT_EQ(reader.Settings().firmware, "001.025-RM-025-R");
    const QStringList afterTheSend = shown.mid(shown.indexOf("Lumo eBook Busy"));
    EXPECT_TRUE(afterTheSend.contains("Connecting to the Lumo eBook..."))
        << shown.join(" | ").toStdString();
    EXPECT_FALSE(shown.contains("Unable to open Serial Port. Check settings."))
        << shown.join(" | ").toStdString();
    EXPECT_TRUE(prompts.told.isEmpty()) << prompts.told.join(" | ").toStdString();
    EXPECT_EQ(updateLog.count("The default web browser could not be started."), 1)
        << updateLog.toStdString();
    reader.Stop();
}

}  // namespace
