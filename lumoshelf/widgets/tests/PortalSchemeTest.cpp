// The desktop portal's colour scheme, read over a private session bus from a fake portal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStyle>
#include <QStyleFactory>
#include <memory>

#include "testing/ScopedEnvironment.h"
#include "widgets/ColorScheme.h"

namespace {

// A private session bus for the whole program, set up before Qt first reaches for one.
class PrivateBus {
public:
    PrivateBus() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed().toStdString();
        environment_ =
            std::make_unique<lumotest::ScopedEnvironment>("DBUS_SESSION_BUS_ADDRESS", address_);
    }
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    bool running() const { return !address_.empty(); }

private:
    QProcess daemon_;
    std::string address_;
    std::unique_ptr<lumotest::ScopedEnvironment> environment_;
};

PrivateBus& bus() {
    static PrivateBus privateBus;
    static int argc = 1;
    static char name[] = "portal-scheme-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
    return privateBus;
}

}  // namespace

TEST(PortalScheme, TheDesktopPortalDecidesBeforeTheGtkTheme) {
    ASSERT_TRUE(bus().running());
    const struct {
        const char* scheme;
        const char* depth;
        const char* gtkTheme;
        bool dark;
    } cases[] = {
        {"1", "2", "", true},               // dark, wrapped twice as older portals do
        {"1", "1", "", true},               // dark, wrapped once
        {"2", "2", "Adwaita:dark", false},  // light: the portal wins over GTK_THEME
        {"0", "2", "Adwaita:dark", true},   // no preference: GTK_THEME decides
        {"0", "2", "", false},
        {"7", "1", "", false},  // an unknown value says nothing
    };
    for (const auto& desktop : cases) {
        SCOPED_TRACE(std::string(desktop.scheme) + " in " + desktop.depth +
                     ", GTK_THEME=" + desktop.gtkTheme);
        QProcess portal;
        portal.start(FAKE_PORTAL, {desktop.scheme, desktop.depth});
        ASSERT_TRUE(portal.waitForReadyRead(5000));
        lumotest::ScopedEnvironment theme("GTK_THEME", desktop.gtkTheme);
        EXPECT_EQ(desktopPrefersDark(), desktop.dark);
        portal.kill();
        portal.waitForFinished();
    }
}

TEST(PortalScheme, TheWindowFollowsAChangeOfTheScheme) {
    ASSERT_TRUE(bus().running());
    lumotest::ScopedEnvironment theme("GTK_THEME", "");
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette light = QApplication::style()->standardPalette();
    QApplication::setPalette(light);
    QProcess portal;
    portal.start(FAKE_PORTAL, {"2", "2"});
    ASSERT_TRUE(portal.waitForReadyRead(5000));
    followDesktopColorScheme();
    EXPECT_TRUE(isLightPalette(QApplication::palette()));

    // Told again until it arrives: the window's listening on the bus starts a moment after
    // it asks for the scheme.
    auto becomes = [&](const char* scheme, bool dark) {
        QDeadlineTimer deadline(5000);
        while (isLightPalette(QApplication::palette()) == dark && !deadline.hasExpired()) {
            portal.write(scheme);
            portal.waitForBytesWritten(1000);
            QDeadlineTimer pause(200);
            while (isLightPalette(QApplication::palette()) == dark && !pause.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return !isLightPalette(QApplication::palette()) == dark;
    };
    EXPECT_TRUE(becomes("1\n", true));
    EXPECT_EQ(QApplication::palette().color(QPalette::Base), darkPalette().color(QPalette::Base));
    EXPECT_TRUE(becomes("0\n", false));
    // Back to the theme's own colours, with the selection made legible.
    EXPECT_EQ(QApplication::palette().color(QPalette::Base), light.color(QPalette::Base));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight),
              withLegibleSelection(light).color(QPalette::Highlight));
    portal.closeWriteChannel();
    portal.waitForFinished(5000);
}
