// Every window and dialog the program shows: no two things a user can reach with Alt and the same
// letter at one time, and no two items of one menu with the same letter.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <map>

#include "DemoLibrary.h"
#include "library/LXCategory.h"
#include "library/LXLibraryDoc.h"
#include "online/AdvancedSetupDlg.h"
#include "online/LXUpdateDlg.h"
#include "online/UpdateReminderDlg.h"
#include "settings/LXConfigSheet.h"
#include "settings/LXFormatDlg.h"
#include "settings/LXSerialPortDlg.h"
#include "settings/ReaderSettingsSheet.h"
#include "testing/ReaderFixture.h"
#include "transfers/LXProgressDlg.h"
#include "transfers/TitleListFetchDlg.h"
#include "ui/CategoriseDialog.h"
#include "ui/EditionDialog.h"
#include "ui/EditionProgressDialog.h"
#include "ui/HelpWindows.h"
#include "ui/MainWindow.h"
#include "ui/PageBkProps.h"
#include "ui/PreferencesDialog.h"
#include "ui/ProgramSession.h"
#include "widgets/AppMessageEvent.h"
#include "widgets/CredentialDialog.h"
#include "widgets/UserPrompts.h"

namespace {

// The letter after a single '&' ("&&" shows an ampersand), in lower case; none when there is
// no such letter.
QChar MnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] != '&') return text[i + 1].toLower();
        ++i;
    }
    return {};
}

// The texts that claim each letter within one scope.
class Claims {
public:
    void Add(const QString& text) {
        const QChar letter = MnemonicOf(text);
        if (!letter.isNull()) owners_[letter] << text;
    }
    // "Alt+C: &Categories | &Clear Search", one line per letter claimed twice or more.
    QStringList Clashes(const QString& scope) const {
        QStringList clashes;
        for (const auto& [letter, texts] : owners_)
            if (texts.size() > 1)
                clashes << scope + ": Alt+" + letter.toUpper() + ": " + texts.join(" | ");
        return clashes;
    }

private:
    std::map<QChar, QStringList> owners_;
};

// What Alt reaches in a window as it shows now: the menu bar's menus and the buttons, group
// boxes, tabs and labels with a buddy that are on screen.
QStringList ClashesAsShown(QWidget& window) {
    Claims claims;
    if (auto* main = qobject_cast<QMainWindow*>(&window))
        for (QAction* menu : main->menuBar()->actions()) claims.Add(menu->text());
    const auto shown = [&](QWidget* widget) { return widget->isVisibleTo(&window); };
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (shown(button)) claims.Add(button->text());
    for (QGroupBox* group : window.findChildren<QGroupBox*>())
        if (shown(group)) claims.Add(group->title());
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->buddy() && shown(label)) claims.Add(label->text());
    for (QTabBar* tabs : window.findChildren<QTabBar*>())
        if (shown(tabs))
            for (int tab = 0; tab < tabs->count(); ++tab) claims.Add(tabs->tabText(tab));
    return claims.Clashes(window.windowTitle());
}

// Every page of every tab widget in turn; each menu, and each list of actions that a context
// menu shows, on its own.
QStringList ClashesIn(QWidget& window) {
    QStringList clashes = ClashesAsShown(window);
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        const int current = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            clashes << ClashesAsShown(window);
        }
        tabs->setCurrentIndex(current);
    }
    for (QMenu* menu : window.findChildren<QMenu*>()) {
        Claims claims;
        for (QAction* action : menu->actions()) claims.Add(action->text());
        clashes << claims.Clashes(menu->title());
    }
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->contextMenuPolicy() != Qt::ActionsContextMenu) continue;
        Claims claims;
        for (QAction* action : widget->actions()) claims.Add(action->text());
        clashes << claims.Clashes(widget->objectName() + " context menu");
    }
    clashes.removeDuplicates();
    return clashes;
}

// The clashes in the modal dialog that open brings up, which is then closed.
QStringList ClashesInModal(const std::function<void()>& open) {
    QStringList clashes{"no dialog opened"};
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        look.stop();
        clashes = ClashesIn(*modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    look.start();
    open();
    return clashes;
}

class Mnemonics : public ReaderFixture {};

TEST_F(Mnemonics, NoTwoThingsAWindowShowsAtOnceShareALetter) {
    StartReader();
    DemoLibrary library;
    library.edition(library.autoAddDir() + "/emma.lx", "Emma", "Jane Austen");
    RecordingPrompts recorded;
    ProgramSession session(recorded);
    ProgramSession::Options options;
    options.settingsPath = library.settingsPath();
    ASSERT_EQ(session.start(options), ProgramSession::Outcome::Running);
    MainWindow& window = *session.window();
    CLXLibraryDoc& document = *session.document();
    DialogPrompts boxes;
    boxes.setParent(&window);
    TransferWorkerPortLink portLink(*worker);

    const std::vector<std::pair<const char*, std::function<QStringList()>>> windows = {
        {"main window", [&] { return ClashesIn(window); }},
        {"preferences",
         [&] {
             PreferencesDialog dialog(&window, library.settings, recorded);
             return ClashesIn(dialog);
         }},
        {"categorise",
         [&] {
             CategoriseDialog dialog(document.Categories(), {}, false, recorded, &window);
             return ClashesIn(dialog);
         }},
        {"title properties",
         [&] { return ClashesInModal([&] { showTitleProperties(document.CardAt(0), &window); }); }},
        {"edition",
         [&] {
             EditionDialog dialog(EditionChoices{}, &window);
             return ClashesIn(dialog);
         }},
        {"edition progress",
         [&] {
             EditionProgressDialog dialog(&window);
             return ClashesIn(dialog);
         }},
        {"credentials",
         [&] {
             CredentialDialog dialog("http://example.com/", &window);
             return ClashesIn(dialog);
         }},
        {"serial port",
         [&] {
             CLXSerialPortDlg dialog(&window, worker->Settings(), portLink, recorded, {});
             return ClashesIn(dialog);
         }},
        {"advanced setup",
         [&] {
             AdvancedSetupDlg dialog(&window, worker->Settings(), recorded);
             return ClashesIn(dialog);
         }},
        {"update reminder",
         [&] {
             UpdateReminderDlg dialog(&window);
             return ClashesIn(dialog);
         }},
        {"software update",
         [&] {
             CLXUpdateDlg dialog(&window, *worker, recorded, window.messageTarget(), "1.0.0");
             return ClashesIn(dialog);
         }},
        {"reader settings",
         [&] {
             const auto sheet = BuildReaderSettingsSheet(*worker, sendList, recorded, &window);
             return ClashesIn(*sheet);
         }},
        {"format",
         [&] {
             CLXFormatDlg dialog(&window, *worker, recorded);
             return ClashesIn(dialog);
         }},
        {"progress",
         [&] {
             CLXProgressDlg dialog(&window, *worker, recorded);
             return ClashesIn(dialog);
         }},
        {"title list fetch",
         [&] {
             TitleListFetchDlg dialog(&window, *worker, (dir / "__TITLES").string(), 0);
             return ClashesIn(dialog);
         }},
        {"handbook",
         [&] {
             HandbookWindow handbook(library.path("handbook.html"), &window);
             return ClashesIn(handbook);
         }},
        {"about", [&] { return ClashesInModal([&] { showAbout(&window); }); }},
        {"question", [&] { return ClashesInModal([&] { boxes.ask("Question", "Yes?"); }); }},
        {"question with a check box",
         [&] {
             bool checked = false;
             return ClashesInModal(
                 [&] { boxes.askWithCheckBox("Question", "Yes?", "&Do not ask again", checked); });
         }},
        {"warning", [&] { return ClashesInModal([&] { boxes.confirm("Warning", "Go on?"); }); }},
        {"deletion",
         [&] {
             return ClashesInModal([&] {
                 boxes.confirmAction("Delete", "Delete it?", MainWindow::tr("&Delete"), false);
             });
         }},
    };
    for (const auto& [name, clashesOf] : windows) EXPECT_EQ(clashesOf(), QStringList{}) << name;
}

}  // namespace
