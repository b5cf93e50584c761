#include "widgets/ColorScheme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include "widgets/ColorContrast.h"

namespace {

// How long the start waits for the desktop portal at most, so that a desktop without one does
// not delay the window.
constexpr int kPortalTimeoutMs = 300;

// The contrast text needs against its background.
constexpr double kLegibleText = 4.5;

enum class PortalScheme { Unknown, Dark, Light };

// The freedesktop portal's "color-scheme": 1 prefers dark, 2 prefers light, 0 says nothing.
PortalScheme portalColorScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return PortalScheme::Unknown;
    QDBusMessage read = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = bus.call(read, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return PortalScheme::Unknown;
    QVariant value = reply.arguments().front();
    // The value comes wrapped in one or two variants, depending on the portal's version.
    for (int depth = 0; depth < 2 && value.canConvert<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    bool isNumber = false;
    const uint scheme = value.toUInt(&isNumber);
    if (!isNumber) return PortalScheme::Unknown;
    if (scheme == 1) return PortalScheme::Dark;
    if (scheme == 2) return PortalScheme::Light;
    return PortalScheme::Unknown;
}

}  // namespace

QPalette darkPalette() {
    const QColor text(238, 238, 238);
    const QColor disabledText(128, 128, 128);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(48, 48, 48));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(32, 32, 32));
    palette.setColor(QPalette::AlternateBase, QColor(42, 42, 42));
    palette.setColor(QPalette::ToolTipBase, QColor(60, 60, 60));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(58, 58, 58));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(255, 110, 110));
    palette.setColor(QPalette::Light, QColor(78, 78, 78));
    palette.setColor(QPalette::Midlight, QColor(66, 66, 66));
    palette.setColor(QPalette::Mid, QColor(38, 38, 38));
    palette.setColor(QPalette::Dark, QColor(28, 28, 28));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    // Dark enough that white text on a selected row keeps 4.5 to 1.
    palette.setColor(QPalette::Highlight, QColor(30, 94, 166));
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    palette.setColor(QPalette::Link, QColor(110, 175, 255));
    palette.setColor(QPalette::LinkVisited, QColor(180, 145, 255));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 70));
    return palette;
}

QPalette withLegibleSelection(const QPalette& palette) {
    QPalette legible = palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor text = palette.color(group, QPalette::HighlightedText);
        QColor selection = palette.color(group, QPalette::Highlight);
        const bool lightText = relativeLuminance(text) > relativeLuminance(selection);
        for (int step = 0; step < 20 && contrastRatio(text, selection) < kLegibleText; ++step)
            selection = lightText ? selection.darker(110) : selection.lighter(110);
        legible.setColor(group, QPalette::Highlight, selection);
    }
    return legible;
}

bool isLightPalette(const QPalette& palette) {
    return relativeLuminance(palette.color(QPalette::Base)) >
           relativeLuminance(palette.color(QPalette::Text));
}

bool desktopPrefersDark() {
    switch (portalColorScheme()) {
        case PortalScheme::Dark:
            return true;
        case PortalScheme::Light:
            return false;
        case PortalScheme::Unknown:
            break;
    }
    return qEnvironmentVariable("GTK_THEME").endsWith(QStringLiteral(":dark"), Qt::CaseInsensitive);
}

void followDesktopColorScheme() {
    const QPalette current = QApplication::palette();
    const QPalette wanted = withLegibleSelection(
        isLightPalette(current) && desktopPrefersDark() ? darkPalette() : current);
    // Set only when it differs: a palette set by the program no longer follows the theme's.
    if (wanted != current) QApplication::setPalette(wanted);
}
