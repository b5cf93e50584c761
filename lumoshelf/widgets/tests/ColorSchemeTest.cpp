/*
 * Tests colour contrast and how the palette is chosen: the contrast ratio, how a selection colour
 * is made readable, the dark palette, and following a dark GTK theme. All of these share one
 * QApplication, which the first call to app() creates.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "testing/ScopedEnvironment.h"
#include "widgets/ColorContrast.h"
#include "widgets/ColorScheme.h"

namespace {

// The environment variable is set before the application exists, so Qt never reaches a real
// desktop portal. The application is never deleted and lasts for the whole test program.
QApplication& app() {
    static int argc = 1;
    static char name[] = "color-scheme-tests";
    static char* argv[] = {name, nullptr};
    // No desktop portal: the session bus is one that cannot be reached.
    static lumotest::ScopedEnvironment noBus("DBUS_SESSION_BUS_ADDRESS",
                                             "unix:path=/nonexistent/lumoshelf-test-bus");
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

}  // namespace

TEST(ColorContrast, RatiosOfKnownPairs) {
    const struct {
        QColor first, second;
        double ratio;
    } pairs[] = {
        {Qt::white, Qt::black, 21.0},
        {Qt::black, Qt::white, 21.0},
        {QColor(119, 119, 119), Qt::white, 4.48},
        {QColor(0, 0, 255), Qt::white, 8.59},
        {QColor(48, 140, 198), Qt::white, 3.69},
        {QColor(90, 90, 100), QColor(90, 90, 100), 1.0},
    };
    // The ratio does not depend on the order of the two colours: black and white give 21 both
    // ways, and equal colours give 1. Each value has to match to within 0.01.
    for (const auto& pair : pairs)
        EXPECT_NEAR(contrastRatio(pair.first, pair.second), pair.ratio, 0.01)
            << pair.first.name().toStdString() << " on " << pair.second.name().toStdString();
}

TEST(ColorScheme, SelectionsAreMadeLegibleKeepingTheirHue) {
    app();
    const struct {
        QColor highlight, text;
        bool changes;
    } cases[] = {
        {QColor(48, 140, 198), Qt::white, true},          // the light style's blue
        {QColor(120, 200, 255), Qt::white, true},         // pale, with white text
        {QColor(40, 90, 160), QColor(20, 20, 20), true},  // dark, with dark text: lighter
        {QColor(30, 94, 166), Qt::white, false},          // legible already
    };
    // A default-constructed palette is used, so only the two roles set here differ between cases.
    for (const auto& selection : cases) {
        QPalette palette;
        palette.setColor(QPalette::Highlight, selection.highlight);
        palette.setColor(QPalette::HighlightedText, selection.text);
        const QPalette legible = withLegibleSelection(palette);
        // Both the Active and the Inactive colour groups must be made readable.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QColor highlight = legible.color(group, QPalette::Highlight);
            SCOPED_TRACE(selection.highlight.name().toStdString());
            EXPECT_GE(contrastRatio(highlight, selection.text), 4.5);
            // A highlight changes only when it must: the 30,94,166 blue is already readable with
            // white text and has to come back unchanged.
            EXPECT_EQ(highlight != selection.highlight, selection.changes);
            // Only lightness is allowed to move. The hue has to stay within 0.02 of the original,
            // so a blue selection stays blue.
            EXPECT_NEAR(highlight.hslHueF(), selection.highlight.hslHueF(), 0.02);
        }
    }
}

TEST(ColorScheme, TheDarkPaletteKeepsTextLegible) {
    app();
    const QPalette dark = darkPalette();
    EXPECT_FALSE(isLightPalette(dark));
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::Text, QPalette::Base},
        {QPalette::Text, QPalette::AlternateBase},
        {QPalette::WindowText, QPalette::Window},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::HighlightedText, QPalette::Highlight},
        {QPalette::ToolTipText, QPalette::ToolTipBase},
        {QPalette::Link, QPalette::Base}};
    // Each text role must reach a ratio of at least 4.5 on the background it is drawn on, and
    // links are checked on the Base background.
    for (const auto& [text, ground] : pairs)
        EXPECT_GE(contrastRatio(dark.color(text), dark.color(ground)), 4.5)
            << text << " on " << ground;
}

TEST(ColorScheme, FollowsADarkGtkThemeOnlyWhereThePaletteIsLight) {
    app();
    // Fusion's standard palette is light, and it serves as the light starting point for each case.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette light = QApplication::style()->standardPalette();
    const struct {
        const char* gtkTheme;
        bool startsDark;
        bool endsDark;
    } cases[] = {
        {"Adwaita:dark", false, true},
        {"Adwaita", false, false},
        {"", false, false},
        {"Adwaita:light", true, true},  // a dark palette from the platform stays
    };
    for (const auto& desktop : cases) {
        SCOPED_TRACE(desktop.gtkTheme);
        lumotest::ScopedEnvironment theme("GTK_THEME", desktop.gtkTheme);
        // Each case starts from a known palette, so nothing carries over from the case before it.
        QApplication::setPalette(desktop.startsDark ? darkPalette() : light);
        followDesktopColorScheme();
        // The outcome is checked through isLightPalette. "Adwaita:dark" turns a light palette
        // dark, while an empty theme or a plain name leaves it light. A palette that was already
        // dark stays dark even with ":light".
        EXPECT_EQ(!isLightPalette(QApplication::palette()), desktop.endsDark);
        EXPECT_GE(contrastRatio(QApplication::palette().color(QPalette::HighlightedText),
                                QApplication::palette().color(QPalette::Highlight)),
                  4.5);
    }
    // The light palette is put back, so later tests in the same program do not start dark.
    QApplication::setPalette(light);
}
