// The window in German (LANGUAGE=de): its menus and dialogs, Qt's own buttons, counts with their
// plural forms, sizes and dates as the user's language writes them.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "DemoLibrary.h"
#include "MnemonicClashes.h"
#include "library/LXLibraryDoc.h"
#include "library/Translation.h"
#include "testing/RecordingPrompts.h"
#include "testing/TestApp.h"
#include "transfers/CopyToLibrary.h"
#include "transfers/KeepOnReader.h"
#include "transfers/SendFit.h"
#include "ui/CategoriseDialog.h"
#include "ui/MainWindow.h"
#include "ui/PreferencesDialog.h"
#include "ui/ProgramSession.h"
#include "ui/ReaderView.h"
#include "widgets/QtTranslations.h"

namespace {

// The static initialiser runs its body only once per process, so the environment is set before
// translations start and later calls change nothing. TZ=UTC pins the zone in which dates are
// shown.
void SpeakGerman() {
    static const bool started = [] {
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", "C", 1);
        ::setenv("LANGUAGE", "de", 1);
        ::setenv("TZ", "UTC", 1);
        lumo::StartTranslations();
        // Installs Qt's own translations into the test application; without them Qt's standard
        // buttons would stay in English.
        installTranslations(TestApp());
        return true;
    }();
    (void)started;
}

TEST(German, TheWindowAndItsDialogsSpeakGerman) {
    SpeakGerman();
    DemoLibrary library;
    RecordingPrompts prompts;
    ProgramSession session(prompts);
    ProgramSession::Options options;
    options.settingsPath = library.settingsPath();
    ASSERT_EQ(session.start(options), ProgramSession::Outcome::Running);
    MainWindow& window = *session.window();
    PreferencesDialog preferences(&window, library.settings, prompts);
    CategoriseDialog categorise(session.document()->Categories(), {}, false, prompts, &window);
    // Menus are read by their position in the menu bar; the Reader menu is taken as the
    // second-to-last one.
    const auto menu = [&](int index) { return window.menuBar()->actions().value(index)->text(); };
    const auto cancel = [&] {
        return preferences.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
    };

    const struct {
        const char* what;
        std::function<QString()> shown;
        QString german;
    } cases[] = {
        {"the File menu", [&] { return menu(0); }, "&Datei"},
        {"the Reader menu", [&] { return menu(window.menuBar()->actions().size() - 2); },
         "&Lesegerät"},
        {"the reader's state before a connection", [&] { return window.readerStatePane().text(); },
         "Lesegerät nicht verbunden"},
        {"the preferences' title", [&] { return preferences.windowTitle(); }, "Einstellungen"},
        {"the categorise dialog's title", [&] { return categorise.windowTitle(); },
         "Titel einordnen"},
        {"Qt's own Cancel", cancel, "Abbrechen"},
    };
    // Each case names what it checks, so a failure says which text was not German.
    for (const auto& c : cases) EXPECT_EQ(c.shown(), c.german) << c.what;
}

TEST(German, CountsTakeTheirPluralFormAndSizesAndDatesFollowTheLanguage) {
    SpeakGerman();
    lumo::CopyOutcome copied;
    // Three cards copied and one already held give "3 Titel ... kopiert" and "1 Titel war schon
    // ...", testing both the plural and the singular form.
    copied.cards = {4, 5, 6};
    copied.heldAlready = 1;
    lumo::KeepPlan kept;
    // Two titles not on this computer, plus the 1 passed to KeepSummary as sent, fill both counts
    // of the kept-categories text.
    kept.notOnPC = {1, 2};
    lumo::ReaderShelf shelf;
    shelf.readerId = "LX-42";
    shelf.readAt = std::chrono::system_clock::time_point(std::chrono::seconds(1797171900));
    // One title on the shelf gives "1 Titel" in the reader's list text.
    shelf.titles.resize(1);

    const struct {
        const char* what;
        QString shown;
        QString german;
    } cases[] = {
        {"a copy home", QString::fromStdString(lumo::CopySummary({}, copied)),
         "3 Titel in die Bibliothek kopiert. 1 Titel war schon in der Bibliothek und wurde nicht "
         "noch einmal geholt."},
        {"kept categories", QString::fromStdString(lumo::KeepSummary(kept, 1)),
         "1 Titel der gehaltenen Kategorien an das Lesegerät gesendet. 2 Titel sind nicht auf "
         "diesem Rechner."},
        {"a size", QString::fromStdString(lumo::SizeText(1572864)), "1,5 MB"},
        {"a byte", QString::fromStdString(lumo::SizeText(1)), "1 Byte"},
        {"the reader's list, with its date", readerListText(shelf, true),
         "1 Titel auf dem Lesegerät LX-42, laut seiner Liste von 13.12.26 14:25."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.shown, c.german) << c.what;
}

class GermanWindows : public EveryWindowTest {};

// German gives the texts other letters: they must not clash either.
TEST_F(GermanWindows, NoTwoThingsAWindowShowsAtOnceShareALetter) {
    SpeakGerman();
    forEachWindow([](const char* name, QWidget& shown) {
        // ClashesIn returns what clashes in the window as text; an empty list means no two things
        // shown at once share a letter.
        EXPECT_EQ(ClashesIn(shown), QStringList{}) << name;
    });
}

}  // namespace
