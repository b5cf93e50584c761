/*
 * Tests which language Qt's own texts and the program's catalogue use. The language is chosen
 * through environment variables. Each test builds its own QCoreApplication, which owns the
 * installed translators and drops them when it goes away, so nothing carries over between tests.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QLocale>

#include <cstdlib>

#include "library/Translation.h"
#include "widgets/CatalogueTranslator.h"
#include "widgets/QtTranslations.h"

namespace {

// Kept at namespace scope because QCoreApplication keeps a reference to argc, which has to outlive
// each application.
int argumentCount = 1;
char programName[] = "lumowidgets_translation_tests";
char* arguments[] = {programName, nullptr};

// LC_ALL and LC_MESSAGES are cleared and LANG is set to C, so only LANGUAGE names the language.
// The translations are then restarted so that they read it.
void speak(const char* language) {
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "C", 1);
    ::setenv("LANGUAGE", language, 1);
    lumo::StartTranslations();
}

TEST(QtTranslations, QtsOwnButtonsAndDatesFollowTheUsersLanguage) {
    speak("de");
    QCoreApplication application(argumentCount, arguments);
    ASSERT_TRUE(installQtTranslations(application));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Save"), "Speichern");
    // QLocale::setDefault runs inside installQtTranslations, so a default-constructed QLocale
    // gives a German long date.
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 13), QLocale::LongFormat),
              "Sonntag, 13. Dezember 2026");
}

TEST(QtTranslations, EnglishAndLanguagesQtDoesNotKnowLoadNothing) {
    // A fresh application in each iteration means no translator from an earlier language is still
    // installed.
    for (const char* language : {"en", "en@pseudo", "xx"}) {
        speak(language);
        QCoreApplication application(argumentCount, arguments);
        EXPECT_FALSE(installQtTranslations(application)) << language;
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel") << language;
    }
}

// The window's tr() and Qt's own texts, both installed as the program installs them.
TEST(QtTranslations, WindowTextsComeFromTheCatalogue) {
    speak("de");
    QCoreApplication application(argumentCount, arguments);
    installTranslations(application);
    struct Case {
        const char* context;
        const char* source;
        const char* disambiguation;
        int n;
        const char* german;
    };
    // The context makes no difference to the catalogue ("AnyOtherClass" gets the same answer), and
    // the disambiguation picks the decimal-separator entry. n chooses between singular and plural.
    // A text missing from the catalogue comes back unchanged, and QPlatformTheme's Cancel comes
    // from Qt's own translations.
    const Case cases[] = {
        {"MainWindow", "&File", nullptr, -1, "&Datei"},
        {"AnyOtherClass", "&File", nullptr, -1, "&Datei"},
        {"MainWindow", ".", "decimal separator", -1, ","},
        {"CLXUpdateDlg", "Downloaded %n byte", nullptr, 1, "1 Byte heruntergeladen"},
        {"CLXUpdateDlg", "Downloaded %n byte", nullptr, 3, "3 Bytes heruntergeladen"},
        {"MainWindow", "A text the catalogue does not hold", nullptr, -1,
         "A text the catalogue does not hold"},
        {"QPlatformTheme", "Cancel", nullptr, -1, "Abbrechen"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source, c.disambiguation, c.n),
                  QString::fromUtf8(c.german))
            << c.source << " " << c.n;
    // "%1" is left for the caller to fill, while "%n" is filled with the count grouped the German
    // way, as in 12.345.
    EXPECT_EQ(countText("%1 byte", "%1 bytes", 1), "%1 Byte");
    EXPECT_EQ(countText("Downloaded %n byte", "Downloaded %n bytes", 12345),
              "12.345 Bytes heruntergeladen");
}

TEST(QtTranslations, InEnglishCountsTakeTheSingularForOne) {
    speak("en");
    QCoreApplication application(argumentCount, arguments);
    installTranslations(application);
    EXPECT_EQ(countText("Downloaded %n byte", "Downloaded %n bytes", 1), "Downloaded 1 byte");
    EXPECT_EQ(countText("Downloaded %n byte", "Downloaded %n bytes", 0), "Downloaded 0 bytes");
    EXPECT_EQ(QCoreApplication::translate("MainWindow", "&File"), "&File");
}

}  // namespace
