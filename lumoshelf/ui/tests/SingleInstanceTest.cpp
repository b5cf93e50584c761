/*
 * Tests a single-instance guard in which the first start with a key becomes the primary and
 * listens on a local socket, and a later start, run here as a separate probe process, hands over
 * its file or a raise request and ends. The helpers give each test its own key whose lock file is
 * removed at program exit. They also run the probe from a watcher thread while this process pumps
 * its event loop as the running instance, and fake the bound but unheard socket a crashed instance
 * leaves. The tests cover path resolution, quick hand-over, dropped junk requests, stale sockets,
 * lock release, an unanswering lock holder, and which runtime folder may hold the socket.
 */
#include "ui/SingleInstance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "testing/PrivateRuntimeFolder.h"
#include "testing/TempFolder.h"

using namespace std::chrono_literals;

namespace {

QCoreApplication& app() {
    // argc and argv are static because QCoreApplication keeps referring to them for as long as it
    // lives; the instance itself is built only on the first call, so every test can call this
    // first.
    static int argc = 1;
    static char name[] = "single-instance-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    lumotest::UsePrivateRuntimeFolder();
    return instance;
}

// A key of its own per test; its lock file is removed when the test program ends.
QString freshKey() {
    // lockFiles is declared before cleanup, so it is destroyed after cleanup at program exit and
    // is still valid when the destructor walks it.
    static QStringList lockFiles;
    static const struct Cleanup {
        ~Cleanup() {
            for (const QString& path : lockFiles) QFile::remove(path);
        }
    } cleanup;
    // A fresh UUID keeps every test, and every run, from meeting another test's instance.
    const QString key = "lumoshelf-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The instance is built here only to learn its lock path.
    lockFiles << SingleInstance(key).lockPath();
    return key;
}

// Result of one probe run: the role word it printed and its wall time as measured by the watcher.
struct SecondStart {
    QString role;
    qint64 milliseconds = 0;  // from its start to its end, however long this process was busy
};

// Runs a second start in its own process while this process serves as the running instance; the
// process is watched from a thread of its own, so that its end is seen while the event loop here
// is held up.
SecondStart runSecondStart(const QString& key, int patienceMs, const QStringList& file = {},
                           const QString& workingDirectory = {}) {
    SecondStart result;
    // Written by the watcher thread and read only after join, so result needs no further locking.
    std::atomic<bool> ended{false};
    std::thread watcher([&] {
        QProcess probe;
        if (!workingDirectory.isEmpty()) probe.setWorkingDirectory(workingDirectory);
        QElapsedTimer clock;
        clock.start();
        // The probe takes the key, its patience in milliseconds, and then the optional file.
        probe.start(INSTANCE_PROBE, QStringList{key, QString::number(patienceMs)} + file);
        probe.waitForFinished(-1);
        result.milliseconds = clock.elapsed();
        // The trimmed stdout is the role word the tests compare, such as "primary", "handed-over"
        // or "unanswered".
        result.role = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
        ended = true;
    });
    while (!ended) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    watcher.join();
    return result;
}

// What a crashed instance leaves behind: a bound socket file that nobody listens on.
void leaveDeadSocket(const QString& path) {
    // The socket is bound but never listened on, and closing it leaves the file on disk, so
    // connects to the path fail while the name is taken.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Because address is zeroed first, copying at most size-1 bytes always leaves a terminating
    // NUL.
    std::strncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

}  // namespace

TEST(SingleInstance, SecondStartHandsItsFileOverAsAnAbsolutePath) {
    app();
    const QString key = freshKey();
    SingleInstance running(key);
    ASSERT_EQ(running.start({}, 0ms), SingleInstance::Role::Primary);
    QStringList received;
    QObject::connect(&running, &SingleInstance::fileReceived,
                     [&](const QString& path) { received << path; });

    QTemporaryDir elsewhere;
    // With working directory D, the relative "new/../book.lx" must arrive as D/book.lx, so the
    // probe resolves it against its own folder and folds away "..", even though "new" does not
    // exist.
    EXPECT_EQ(runSecondStart(key, 3000, {"new/../book.lx"}, elsewhere.path()).role, "handed-over");
    EXPECT_EQ(received, QStringList{elsewhere.path() + "/book.lx"});
}

TEST(SingleInstance, SecondStartEndsBeforeTheRunningInstanceHasDealtWithItsFile) {
    app();
    const QString key = freshKey();
    SingleInstance running(key);
    ASSERT_EQ(running.start({}, 0ms), SingleInstance::Role::Primary);
    QStringList received;
    // Longer than a second start waits for its answer.
    QObject::connect(&running, &SingleInstance::fileReceived, [&](const QString& path) {
        received << path;
        std::this_thread::sleep_for(3s);
    });

    const SecondStart second = runSecondStart(key, 0, {"/tmp/one.lx"});
    EXPECT_EQ(second.role, "handed-over");
    EXPECT_LT(second.milliseconds, 2000);
    EXPECT_EQ(received, QStringList{"/tmp/one.lx"});
}

TEST(SingleInstance, RequestsThatAreNotFromAStartAreDropped) {
    app();
    const QString key = freshKey();
    SingleInstance running(key);
    ASSERT_EQ(running.start({}, 0ms), SingleInstance::Role::Primary);
    int requests = 0;
    QObject::connect(&running, &SingleInstance::fileReceived, [&] { ++requests; });
    QObject::connect(&running, &SingleInstance::raiseRequested, [&] { ++requests; });

    // Three junk inputs: an unknown line, an "open" whose argument is 20000 bytes long, and 20000
    // bytes with no newline at all.
    for (const QByteArray& junk :
         {QByteArray("hello\n"), QByteArray("open\t") + QByteArray(20000, 'a') + '\n',
          QByteArray(20000, 'x')}) {
        QLocalSocket peer;
        peer.connectToServer(running.socketPath());
        ASSERT_TRUE(peer.waitForConnected(1000));
        peer.write(junk);
        peer.flush();
        QElapsedTimer clock;
        clock.start();
        // Events are pumped here so the server side can read and close, while waitForDisconnected
        // lets the peer notice; the loop stops after 3 s at most.
        while (peer.state() == QLocalSocket::ConnectedState && clock.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            peer.waitForDisconnected(20);
        }
        EXPECT_EQ(peer.state(), QLocalSocket::UnconnectedState) << junk.left(20).toStdString();
        EXPECT_TRUE(peer.readAll().isEmpty());
    }
    // A last pass delivers any queued signals before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 0);
}

TEST(SingleInstance, SecondStartWithoutFileRaisesTheRunningWindow) {
    app();
    const QString key = freshKey();
    SingleInstance running(key);
    ASSERT_EQ(running.start({}, 0ms), SingleInstance::Role::Primary);
    int raised = 0;
    QObject::connect(&running, &SingleInstance::raiseRequested, [&] { ++raised; });

    // With no file, a handed-over start must emit exactly one raise request.
    EXPECT_EQ(runSecondStart(key, 3000).role, "handed-over");
    EXPECT_EQ(raised, 1);
}

TEST(SingleInstance, SocketLeftByACrashedInstanceDoesNotBlockTheNextStart) {
    app();
    SingleInstance next(freshKey());
    // The leftover socket occupies the socket path, yet start must still become Primary.
    leaveDeadSocket(next.socketPath());
    EXPECT_EQ(next.start({}, 0ms), SingleInstance::Role::Primary);
}

TEST(SingleInstance, EndedInstanceFreesTheNameForTheNextStart) {
    app();
    const QString key = freshKey();
    QString lockPath;
    {
        SingleInstance first(key);
        ASSERT_EQ(first.start({}, 0ms), SingleInstance::Role::Primary);
        lockPath = first.lockPath();
        // The lock file exists while first lives and is removed by its destructor; the probe then
        // starts in another process and becomes primary.
        EXPECT_TRUE(QFile::exists(lockPath));
    }
    EXPECT_FALSE(QFile::exists(lockPath));
    EXPECT_EQ(runSecondStart(key, 0).role, "primary");
}

TEST(SingleInstance, HandOverToAnInstanceThatNeverAnswersRetriesThenGivesUp) {
    app();
    const QString key = freshKey();
    SingleInstance probe(key);
    // A running instance that holds the lock but is not listening yet (still starting, or hung).
    const int fd = ::open(probe.lockPath().toLocal8Bit().constData(), O_RDWR | O_CREAT, 0600);
    // flock on a separate descriptor conflicts with the probe's lock, so the probe sees a holder
    // that has no server.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    const SecondStart second = runSecondStart(key, 1200, {"/tmp/book.lx"});
    EXPECT_EQ(second.role, "unanswered");
    // The probe may not report "unanswered" before its whole 1200 ms patience has passed.
    EXPECT_GE(second.milliseconds, 1200);
    ::close(fd);
}

// With no private runtime folder the socket once went to the shared temporary folder, where
// another user could take its name first and receive the files handed over.
TEST(SingleInstance, LivesOnlyInAFolderOfTheUsersOwnOrRunsAlone) {
    namespace fs = std::filesystem;
    app();
    const QByteArray own = qgetenv("XDG_RUNTIME_DIR");
    const lumotest::TempFolder place;
    const fs::path good = place.Path() / "good";
    fs::create_directory(good);
    // Mode 0700 owned by the test user is the only folder the guard may use.
    fs::permissions(good, fs::perms::owner_all, fs::perm_options::replace);
    struct Case {
        const char* what;
        std::function<fs::path()> make;  // the folder named, made as the case needs
        bool usable;
    };
    const auto withMode = [&](const char* name, fs::perms mode) {
        const fs::path folder = place.Path() / name;
        fs::create_directory(folder);
        fs::permissions(folder, mode, fs::perm_options::replace);
        return folder;
    };
    const Case cases[] = {
        {"none", [] { return fs::path(); }, false},
        {"writable by all", [&] { return withMode("all", fs::perms::all); }, false},
        {"writable by its group",
         [&] { return withMode("group", fs::perms::owner_all | fs::perms::group_all); }, false},
        {"a symbolic link to the user's own",
         [&] {
             fs::create_directory_symlink(good, place.Path() / "link");
             return place.Path() / "link";
         },
         false},
        {"not a folder",
         [&] {
             lumotest::WriteFile(place.Path() / "file", "x");
             return place.Path() / "file";
         },
         false},
        {"a relative name", [] { return fs::path("run"); }, false},
        {"another user's",
         [&] {
             const fs::path folder = withMode("other", fs::perms::owner_all);
             // Giving the folder to another owner needs root; when that fails the case falls back
             // to the good folder, which is why usable is true only for non-root users.
             if (::chown(folder.c_str(), 65534, 65534) != 0) return good;  // not root: skip
             return folder;
         },
         getuid() != 0},
        {"the user's own", [&] { return good; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = c.make();
        if (folder.empty()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", QByteArray(folder.c_str()));
        }
        const QString key = "lumoshelf-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            SingleInstance alone(key);
            EXPECT_EQ(alone.start({}, 0ms), SingleInstance::Role::Primary);
            if (c.usable) {
                // In a usable folder the socket is named after the key with ".socket" appended.
                EXPECT_EQ(alone.socketPath(),
                          QString::fromStdString((good / key.toStdString()).string()) + ".socket");
                EXPECT_TRUE(fs::exists(alone.socketPath().toStdString()));
            } else {
                EXPECT_TRUE(alone.socketPath().isEmpty()) << alone.socketPath().toStdString();
                EXPECT_TRUE(alone.lockPath().isEmpty());
            }
            // Nothing of it anywhere in the shared temporary folder.
            for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
                EXPECT_EQ(entry.path().filename().string().find(key.toStdString()),
                          std::string::npos);
        }
    }
    // Puts back the runtime folder that was set when the test began.
    qputenv("XDG_RUNTIME_DIR", own);
}

TEST(SingleInstance, KeyIsPerSettingsFile) {
    // The key comes from the settings path after ".." is folded away and includes the user's uid,
    // so each user and settings file gets its own instance.
    EXPECT_EQ(instanceKey("/a/settings.ini"), instanceKey("/a/../a/settings.ini"));
    EXPECT_NE(instanceKey("/a/settings.ini"), instanceKey("/b/settings.ini"));
    EXPECT_TRUE(instanceKey("/a/settings.ini").contains(QString::number(getuid())));
}
