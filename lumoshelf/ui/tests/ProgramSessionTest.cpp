/*
 * Tests ProgramSession::start on DemoLibrary folders. Each test builds a library, adjusts its
 * settings, may replace reader hooks (searchPorts, enableLinkLog, connect) and starts a session
 * with optionsFor. It then checks the Outcome, the main window's title list and count pane, and
 * what RecordingPrompts was told. The hand-over tests run INSTANCE_PROBE as a second process while
 * pumping this process's events, because the running instance answers only from its event loop.
 * Other tests cover messages posted from other threads, a damaged library file that must be left
 * as it was, and a file named on the command line.
 */
#include "ui/ProgramSession.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <clocale>
#include <thread>

#include "DemoLibrary.h"
#include "SessionOptions.h"
#include "library/LXLibraryDoc.h"
#include "library/StartupSettings.h"
#include "library/StringTable.h"
#include "testing/HeldPort.h"
#include "testing/PrivateRuntimeFolder.h"
#include "testing/RecordingPrompts.h"
#include "testing/TestApp.h"
#include "transfers/TransferWorker.h"
#include "ui/LibListView.h"
#include "ui/MainWindow.h"
#include "ui/ReaderWindowLink.h"
#include "ui/SingleInstance.h"
#include "ui/TitleListModel.h"
#include "widgets/AppMessageEvent.h"
#include "widgets/AppMessages.h"

using namespace std::chrono_literals;

namespace {

// Runs a few rounds of events, so that queued work and work it queues in turn are done before the
// checks.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace

TEST(ProgramStart, OpensTheLibraryImportsAutoAddAndShowsTheCount) {
    TestApp();
    DemoLibrary library;
    // Two editions waiting in the auto-add folder: start must import both, empty the folder and
    // write library.lxl.
    library.edition(library.autoAddDir() + "/emma.lx", "Emma", "Jane Austen");
    library.edition(library.autoAddDir() + "/hard.lx", "Hard Times", "Charles Dickens");
    RecordingPrompts prompts;
    ProgramSession session(prompts);
    ASSERT_EQ(session.start(optionsFor(library)), ProgramSession::Outcome::Running);
    settle();

    MainWindow& window = *session.window();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.listView().titleModel().rowCount(), 2);
    EXPECT_EQ(window.findChild<QLabel*>("titleCountPane")->text(), "2 Titles    ");
    EXPECT_TRUE(QDir(library.autoAddDir()).isEmpty());
    EXPECT_TRUE(QFile::exists(library.libraryDir() + "/library.lxl"));
    EXPECT_TRUE(prompts.told.isEmpty()) << prompts.told.join('\n').toStdString();
    // Reader commands wait for the transfer side.
    EXPECT_FALSE(window.readerActions().send->isEnabled());
}

TEST(ProgramStart, WithoutSerialPortTheUserIsToldHowToChooseOne) {
    TestApp();
    DemoLibrary library;
    // An empty ComPort leads to one prompt on how to choose a port, and searchPorts is called
    // exactly once.
    library.settings.WriteString("", "DataComm", "ComPort");
    RecordingPrompts prompts;
    ProgramSession session(prompts);
    int searched = 0;
    session.readerHooks().searchPorts = [&] { ++searched; };
    ASSERT_EQ(session.start(optionsFor(library)), ProgramSession::Outcome::Running);
    ASSERT_EQ(prompts.told.size(), 1);
    EXPECT_TRUE(prompts.told.front().startsWith("In order to communicate with your Lumo eBook"));
    EXPECT_EQ(searched, 1);
}

TEST(ProgramStart, PortThatCannotBeOpenedIsReportedAndTheProgramRunsOn) {
    TestApp();
    DemoLibrary library;
    library.settings.WriteString(toBytes(library.path("link.log")), "LOGFILE", "NAME");
    RecordingPrompts prompts;
    ProgramSession session(prompts);
    std::string logged;
    // Returning an empty string counts as success here, so the only message is the connection
    // error.
    session.readerHooks().enableLinkLog = [&](const std::string& path) {
        logged = path;
        return std::string();
    };
    // A result of 3 is reported as a connection error, while the session still runs.
    session.readerHooks().connect = [] { return 3; };
    ASSERT_EQ(session.start(optionsFor(library)), ProgramSession::Outcome::Running);
    EXPECT_EQ(logged, toBytes(library.path("link.log")));
    ASSERT_EQ(prompts.told.size(), 1);
    EXPECT_TRUE(
        prompts.told.front().startsWith("An error occurred while connecting to your serial"));
}

// A link log set by hand on a named pipe once held the start before the window showed; the log
// is refused and the user told which file it was.
TEST(ProgramStart, ALinkLogThatCannotBeOpenedIsNamedAndTheProgramRunsOn) {
    TestApp();
    DemoLibrary library;
    const std::string pipe = toBytes(library.path("link.pipe"));
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    library.settings.WriteString(pipe, "LOGFILE", "NAME");
    RecordingPrompts prompts;
    ProgramSession session(prompts);
    TransferWorkerOwner worker(toBytes(library.settingsPath()));
    // connect is replaced only after the link is made; it returns 0, so the one message told is
    // LinkLogRefusal(pipe), and that message must contain the pipe's path.
    ReaderWindowLink link(*worker, prompts, session.readerHooks());
    session.readerHooks().connect = [] { return 0; };
    ASSERT_EQ(session.start(optionsFor(library)), ProgramSession::Outcome::Running);
    ASSERT_EQ(prompts.told.size(), 1);
    EXPECT_EQ(prompts.told.front().toStdString(), LinkLogRefusal(pipe));
    EXPECT_NE(prompts.told.front().indexOf(toQString(pipe)), -1);
}

TEST(ProgramStart, APortInUseNamesTheProgramHoldingIt) {
    TestApp();
    DemoLibrary library;
    // Holds the port with a lock, so the message must name both the device and the holder.
    const lumotest::HeldPort held(lumotest::HeldPort::Hold::Lock);
    library.settings.WriteString(held.DevicePath(), "DataComm", "ComPort");
    RecordingPrompts prompts;
    ProgramSession session(prompts);
    session.readerHooks().connect = [] { return 3; };
    ASSERT_EQ(session.start(optionsFor(library)), ProgramSession::Outcome::Running);
    ASSERT_EQ(prompts.told.size(), 1);
    EXPECT_TRUE(prompts.told.front().contains(QString::fromStdString(
        "The serial port " + held.DevicePath() + " is in use by " + held.HolderText() + ".")))
        << prompts.told.front().toStdString();
}

TEST(ProgramStart, MissingLibrarySettingStopsWithItsMessageInTheUsersLanguage) {
    TestApp();
    DemoLibrary library;
    // With the settings file removed and only LibraryFile written back, LibraryDir is missing and
    // start stops.
    QFile::remove(library.settingsPath());
    library.settings.WriteString("library.lxl", "Data Locations", "LibraryFile");
    QDir().mkpath(library.path("data"));
    QFile strings(library.path("data/strings_de.ini"));
    ASSERT_TRUE(strings.open(QIODevice::WriteOnly));
    // A German string table in the library's data folder supplies the message that start must show
    // under a de_DE locale.
    strings.write("[Strings]\n61462=Der Bibliotheksordner ist nicht eingestellt.\n");
    strings.close();
    const QByteArray language = qgetenv("LANG"), all = qgetenv("LC_ALL");
    qputenv("LANG", "de_DE.UTF-8");
    qunsetenv("LC_ALL");
    // As in a fresh process: the C library starts in the "C" locale.
    std::setlocale(LC_ALL, "C");

    RecordingPrompts prompts;
    {
        ProgramSession session(prompts);
        EXPECT_EQ(session.start(optionsFor(library)), ProgramSession::Outcome::Stopped);
        EXPECT_EQ(session.window(), nullptr);
    }
    // Restored after the session has gone, and the string overrides are cleared, so later tests
    // are not run in German.
    qputenv("LANG", language);
    if (!all.isEmpty()) qputenv("LC_ALL", all);
    std::setlocale(LC_ALL, "");
    CLXStringTable::Instance().ClearOverrides();
    EXPECT_EQ(prompts.told, QStringList{"Der Bibliotheksordner ist nicht eingestellt."});
    EXPECT_EQ(prompts.icons.front(), UserPrompts::Icon::Stop);
}

// Runs a second start with a file while this process serves as the running instance.
QString handOverFrom(const DemoLibrary& library, const QString& workingDirectory,
                     const QString& file, qint64* milliseconds = nullptr) {
    QProcess second;
    second.setWorkingDirectory(workingDirectory);
    QElapsedTimer clock;
    clock.start();
    // The probe gets the instance key derived from the settings path, "3000" and the file, and
    // prints its result on stdout.
    second.start(INSTANCE_PROBE, {instanceKey(library.settingsPath()), "3000", file});
    if (!second.waitForStarted()) return "not started";
    // Waits in small steps while processing events here; this process is the running instance, and
    // blocking on the probe alone would leave its request unanswered.
    while (second.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        second.waitForFinished(20);
    }
    if (milliseconds) *milliseconds = clock.elapsed();
    // For example "handed-over"; "not started" means the probe never ran.
    return QString::fromUtf8(second.readAllStandardOutput().trimmed());
}

TEST(ProgramStart, FileHandedOverBySecondStartIsImported) {
    TestApp();
    lumotest::UsePrivateRuntimeFolder();
    DemoLibrary library;
    RecordingPrompts prompts;
    ProgramSession session(prompts);
    ASSERT_EQ(session.start(optionsFor(library)), ProgramSession::Outcome::Running);
    library.edition(library.path("Downloads/emma.lx"), "Emma", "Jane Austen");

    // A bare file name, resolved against the second start's working directory, Downloads.
    EXPECT_EQ(handOverFrom(library, library.path("Downloads"), "emma.lx"), "handed-over");
    settle();
    EXPECT_EQ(session.document()->GetCardCount(), 1);
    EXPECT_EQ(session.window()->listView().titleModel().rowCount(), 1);
    ASSERT_EQ(prompts.told.size(), 1);
    EXPECT_TRUE(
        prompts.told.front().startsWith("The following title has been added to your library:"));
    EXPECT_TRUE(prompts.told.front().contains("Title:\t\tEmma\n"));
}

TEST(ProgramStart, FileHandedOverWhileADialogIsOpenWaitsForItToClose) {
    TestApp();
    lumotest::UsePrivateRuntimeFolder();
    DemoLibrary library;
    RecordingPrompts prompts;
    ProgramSession session(prompts);
    ASSERT_EQ(session.start(optionsFor(library)), ProgramSession::Outcome::Running);
    library.edition(library.path("Downloads/emma.lx"), "Emma", "Jane Austen");
    library.edition(library.path("Downloads/hard.lx"), "Hard Times", "Charles Dickens");
    QDialog question(session.window());
    question.setModal(true);
    question.show();

    // Each hand-over must return in under 2000 ms even though its import waits for the open modal
    // dialog.
    for (const QString& file : QStringList{"emma.lx", "hard.lx"}) {
        qint64 milliseconds = 0;
        EXPECT_EQ(handOverFrom(library, library.path("Downloads"), file, &milliseconds),
                  "handed-over");
        EXPECT_LT(milliseconds, 2000) << file.toStdString();
    }
    settle();
    EXPECT_EQ(session.document()->GetCardCount(), 0);
    EXPECT_TRUE(prompts.told.isEmpty());

    question.hide();
    // Once the dialog is hidden, both waiting files are imported; QTRY_COMPARE polls until the
    // count reaches 2.
    QTRY_COMPARE(session.document()->GetCardCount(), 2);
    EXPECT_EQ(session.window()->listView().titleModel().rowCount(), 2);
    EXPECT_EQ(prompts.told.size(), 2);
}

TEST(ProgramStart, SecondSessionOnTheSameSettingsIsTurnedAwayWhenTheFirstDoesNotAnswer) {
    TestApp();
    lumotest::UsePrivateRuntimeFolder();
    DemoLibrary library;
    RecordingPrompts prompts;
    ProgramSession first(prompts);
    ASSERT_EQ(first.start(optionsFor(library)), ProgramSession::Outcome::Running);
    // The first session answers only from its event loop, which this thread does not run now.
    RecordingPrompts secondPrompts;
    ProgramSession second(secondPrompts);
    // The first session does not answer, so the second stops and tells the user, naming the file
    // it was given.
    EXPECT_EQ(second.start(optionsFor(library, library.path("book.lx"))),
              ProgramSession::Outcome::Stopped);
    ASSERT_EQ(secondPrompts.told.size(), 1);
    EXPECT_TRUE(secondPrompts.told.front().contains(library.path("book.lx")));
}

TEST(ProgramStart, MessagesPostedFromOtherThreadsAreHandledOnTheWindowThread) {
    TestApp();
    DemoLibrary library;
    RecordingPrompts prompts;
    auto session = std::make_unique<ProgramSession>(prompts);
    ASSERT_EQ(session->start(optionsFor(library)), ProgramSession::Outcome::Running);
    MainWindow& window = *session->window();
    std::thread::id handledOn;
    // Replaces the handler for the connect state, so the test can record which thread runs it; the
    // title count message below still reaches the count pane.
    window.setAppMessageHandler(WM_APP_CONNECT_STATE, [&](const AppMessageEvent& message) {
        handledOn = std::this_thread::get_id();
        window.readerStatePane().setText(QString::number(message.wParam()));
    });
    // Held in a shared_ptr, so the target outlives the window and can still be posted to after the
    // session is reset.
    const std::shared_ptr<AppMessageTarget> target = window.messageTarget();
    std::thread worker([target] {
        target->post(WM_APP_CONNECT_STATE, 11);
        target->post(WM_APP_TITLE_COUNT, 42);
    });
    worker.join();
    settle();
    EXPECT_EQ(handledOn, std::this_thread::get_id());
    EXPECT_EQ(window.readerStatePane().text(), "11");
    EXPECT_EQ(window.findChild<QLabel*>("titleCountPane")->text(), "42 Titles    ");

    // A job that ends after the window closed posts into nothing.
    session.reset();
    bool posted = true;
    // post returns false once the window behind the target is gone.
    std::thread late([&] { posted = target->post(WM_APP_TRANSFER_DONE, 1); });
    late.join();
    EXPECT_FALSE(posted);
}

TEST(ProgramStart, DamagedLibraryFileIsReportedKeptAndNeverOverwritten) {
    TestApp();
    DemoLibrary library;
    QFile damaged(library.libraryDir() + "/library.lxl");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The length is given explicitly because the bytes contain a NUL; the same nine bytes must
    // still be there after the session ends.
    damaged.write(QByteArray("\x05\x00garbage", 9));
    damaged.close();
    library.edition(library.autoAddDir() + "/emma.lx", "Emma", "Jane Austen");
    RecordingPrompts prompts;
    {
        ProgramSession session(prompts);
        ASSERT_EQ(session.start(optionsFor(library)), ProgramSession::Outcome::Running);
        ASSERT_FALSE(prompts.told.isEmpty());
        EXPECT_TRUE(prompts.told.front().startsWith("The library " + library.libraryDir()));
        // The session runs on with a read-only window and a message naming the library folder.
        EXPECT_TRUE(session.window()->windowTitle().contains("read-only"));
    }
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), QByteArray("\x05\x00garbage", 9));
}

TEST(ProgramStart, FileNamedOnTheCommandLineIsImportedAtTheOpen) {
    TestApp();
    DemoLibrary library;
    const QString emma = library.edition(library.path("Downloads/emma.lx"), "Emma", "Jane Austen");
    RecordingPrompts prompts;
    ProgramSession session(prompts);
    ASSERT_EQ(session.start(optionsFor(library, emma)), ProgramSession::Outcome::Running);
    settle();
    EXPECT_EQ(session.window()->listView().titleModel().rowCount(), 1);
    ASSERT_EQ(prompts.told.size(), 1);
    EXPECT_TRUE(prompts.told.front().startsWith("The following title has been added"));
    // Importing copies the edition into the library; the file named on the command line is not
    // moved or removed.
    EXPECT_TRUE(QFile::exists(emma));  // the user's own file stays where it was
}
