#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QLocale>

#include <cstdlib>

#include "library/Translation.h"
#include "widgets/QtTranslations.h"

namespace {

int argumentCount = 1;
char programName[] = "lumowidgets_translation_tests";
char* arguments[] = {programName, nullptr};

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
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 13), QLocale::LongFormat),
              "Sonntag, 13. Dezember 2026");
}

TEST(QtTranslations, EnglishAndLanguagesQtDoesNotKnowLoadNothing) {
    for (const char* language : {"en", "en@pseudo", "xx"}) {
        speak(language);
        QCoreApplication application(argumentCount, arguments);
        EXPECT_FALSE(installQtTranslations(application)) << language;
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel") << language;
    }
}

}  // namespace
