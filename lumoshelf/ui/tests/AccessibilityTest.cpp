// What a screen reader is told about every window and dialog of the program, read over AT-SPI as
// Orca reads it: run on a display with an accessibility bus (run_with_accessibility_bus.sh).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>

#include "ProgramWindows.h"

namespace {

// The faults the walk over AT-SPI finds in the window of that title, one a line; the program
// answers the walk's questions while it waits.
QString FaultsOverAtSpi(const QWidget& window) {
    QProcess walk;
    walk.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{ACCESSIBILITY_WALK, "--pid",
                          QString::number(QCoreApplication::applicationPid()), "--title",
                          window.windowTitle()};
    if (qobject_cast<const QMessageBox*>(&window)) arguments << "--alert";
    walk.start(SYSTEM_PYTHON, arguments);
    QElapsedTimer waited;
    waited.start();
    while (walk.state() != QProcess::NotRunning && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (walk.state() != QProcess::NotRunning) {
        walk.kill();
        walk.waitForFinished();
        return "the walk took longer than 30 seconds";
    }
    const QString faults = QString::fromUtf8(walk.readAll());
    if (walk.exitStatus() != QProcess::NormalExit || (walk.exitCode() != 0 && faults.isEmpty()))
        return "the walk failed: " + walk.errorString();
    return faults;
}

class Accessibility : public EveryWindowTest {};

TEST_F(Accessibility, EveryControlOfEveryWindowIsAnnouncedInWords) {
    ASSERT_EQ(qgetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), "1")
        << "run through run_with_accessibility_bus.sh";
    forEachWindow([](const char* name, QWidget& shown) {
        ForEachPage(shown, [&](const QString& page) {
            EXPECT_EQ(FaultsOverAtSpi(shown), "") << name << " " << page.toStdString();
        });
    });
}

}  // namespace
