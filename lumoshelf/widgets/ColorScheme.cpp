#include "widgets/ColorScheme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointer>

#include "widgets/ColorContrast.h"

namespace {

// How long the start waits for the desktop portal at most, so that a desktop without one does
// not delay the window.
constexpr int kPortalTimeoutMs = 300;

// The contrast text needs against its background.
constexpr double kLegibleText = 4.5;

enum class PortalScheme { Unknown, Dark, Light };

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal's "color-scheme": 1 prefers dark, 2 prefers light, 0 says nothing.
PortalScheme schemeOf(QVariant value) {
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

PortalScheme portalColorScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return PortalScheme::Unknown;
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings,
                                                       QStringLiteral("Read"));
    read << kAppearance << kColorScheme;
    const QDBusMessage reply = bus.call(read, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return PortalScheme::Unknown;
    return schemeOf(reply.arguments().front());
}

bool gtkThemeIsDark() {
    return qEnvironmentVariable("GTK_THEME").endsWith(QStringLiteral(":dark"), Qt::CaseInsensitive);
}

bool prefersDark(PortalScheme scheme) {
    return scheme == PortalScheme::Dark || (scheme == PortalScheme::Unknown && gtkThemeIsDark());
}

// Keeps the application's palette as the desktop's colour scheme asks: the platform theme's
// palette, or the dark one where the scheme is dark and the theme's palette is light; again
// whenever the portal tells of a change.
class SchemeFollower : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void apply(bool dark) {
        // A palette other than the one set here last is the platform theme's.
        if (QApplication::palette() != applied_) themePalette_ = QApplication::palette();
        applied_ = withLegibleSelection(dark && isLightPalette(themePalette_) ? darkPalette()
                                                                              : themePalette_);
        // Set only when it differs: a palette set by the program no longer follows the theme's.
        if (applied_ != QApplication::palette()) QApplication::setPalette(applied_);
    }

public slots:
    void settingChanged(const QString& space, const QString& key, const QDBusVariant& value) {
        if (space == kAppearance && key == kColorScheme)
            apply(prefersDark(schemeOf(QVariant::fromValue(value))));
    }

private:
    QPalette themePalette_;
    QPalette applied_;
};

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

bool desktopPrefersDark() { return prefersDark(portalColorScheme()); }

void followDesktopColorScheme() {
    // Asked before listening: listening on a bus connection that this opens misses the signals.
    const bool dark = desktopPrefersDark();
    static QPointer<SchemeFollower> follower;
    if (!follower) {
        follower = new SchemeFollower(QCoreApplication::instance());
        QDBusConnection::sessionBus().connect(kPortalService, kPortalPath, kPortalSettings,
                                              QStringLiteral("SettingChanged"), follower,
                                              SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
    follower->apply(dark);
}

#include "ColorScheme.moc"
