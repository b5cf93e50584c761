/*
 * Shared helpers for tests that judge each window as the user sees it. A WindowLook is run on a
 * window and returns what it finds wrong; OnEveryTabPage repeats it on each page of each tab
 * widget, and InModal applies it to the modal dialog that a call opens, then closes that dialog.
 * EveryWindow::LookAtEveryWindow starts the reader from ReaderFixture and a ProgramSession on a
 * DemoLibrary holding one title, then builds each window in a fixed order, one at a time, and
 * returns each window's name with what look found in it.
 */
#pragma once

// Every window and dialog the program shows, opened one at a time on a demo library with a
// simulated reader, for tests that look at each of them as the user sees it.
#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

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

// What a test finds wrong in one window, as lines of text; none when all is well.
using WindowLook = std::function<QStringList(QWidget&)>;

// What look finds in the window as it shows now and on every page of every tab widget in turn.
inline QStringList OnEveryTabPage(QWidget& window, const WindowLook& look) {
    // The window is first judged as it opened, before any tab page is changed.
    QStringList found = look(window);
    // findChildren also returns tab widgets that sit inside other tab widgets; each one is walked
    // on its own while the others keep their current page.
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        // The current page is put back after the walk, so the window is left showing what it
        // showed before.
        const int current = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            found << look(window);
        }
        tabs->setCurrentIndex(current);
    }
    // A fault outside any tab widget is found again on every page; removeDuplicates keeps it once.
    found.removeDuplicates();
    return found;
}

// What look finds in the modal dialog that open brings up, which is then closed.
inline QStringList InModal(const WindowLook& look, const std::function<void()>& open) {
    // This text is kept if open returns without any modal having come up.
    QStringList found{"no dialog opened"};
    // A timer on the stack is enough here: open() blocks in the modal's own event loop, which runs
    // this timer, and the timer only has to live until open returns.
    QTimer wait;
    wait.setInterval(10);
    QObject::connect(&wait, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Polls every 10 ms until a modal widget is up.
        if (!modal) return;
        wait.stop();
        // The dialog is judged before it is closed.
        found = look(*modal);
        // A QDialog is rejected so that its exec loop ends and open returns; any other modal
        // widget is closed.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    wait.start();
    // open returns only once the modal is gone, so by then found holds what look reported.
    open();
    return found;
}

class EveryWindow : public ReaderFixture {
protected:
    // Opens each window in turn and gives it to look; the names of the windows with what was
    // found in them.
    std::vector<std::pair<QString, QStringList>> LookAtEveryWindow(const WindowLook& look) {
        // The reader is started first, so the dialogs below that talk to worker have a reader to
        // reach.
        StartReader();
        DemoLibrary library;
        // The edition goes into AutoAdd before the session starts, so the document holds card 0,
        // which "title properties" shows.
        library.edition(library.autoAddDir() + "/emma.lx", "Emma", "Jane Austen");
        RecordingPrompts recorded;
        ProgramSession session(recorded);
        ProgramSession::Options options;
        options.settingsPath = library.settingsPath();
        // When the session does not start, one entry reports it and no window is judged.
        if (session.start(options) != ProgramSession::Outcome::Running)
            return {{"main window", {"the session did not start"}}};
        MainWindow& window = *session.window();
        CLXLibraryDoc& document = *session.document();
        DialogPrompts boxes;
        // With the main window as parent, the message boxes open over it, as they do in the
        // program.
        boxes.setParent(&window);
        TransferWorkerPortLink portLink(*worker);

        // Each entry builds its window as a local inside its lambda, so that window is destroyed
        // before the next one is built; the vector keeps the order and the names of the results.
        const std::vector<std::pair<const char*, std::function<QStringList()>>> windows = {
            {"main window", [&] { return look(window); }},
            {"preferences",
             [&] {
                 PreferencesDialog dialog(&window, library.settings, recorded);
                 return look(dialog);
             }},
            {"categorise",
             [&] {
                 CategoriseDialog dialog(document.Categories(), {}, false, recorded, &window);
                 return look(dialog);
             }},
            {"title properties",
             [&] {
                 // The title properties come up as a modal dialog from a function call, so they
                 // are judged through InModal.
                 return InModal(look, [&] { showTitleProperties(document.CardAt(0), &window); });
             }},
            {"edition",
             [&] {
                 EditionDialog dialog(EditionChoices{}, &window);
                 return look(dialog);
             }},
            {"edition progress",
             [&] {
                 EditionProgressDialog dialog(&window);
                 return look(dialog);
             }},
            {"credentials",
             [&] {
                 CredentialDialog dialog("http://example.com/", &window);
                 return look(dialog);
             }},
            {"serial port",
             [&] {
                 CLXSerialPortDlg dialog(&window, worker->Settings(), portLink, recorded, {});
                 return look(dialog);
             }},
            {"advanced setup",
             [&] {
                 AdvancedSetupDlg dialog(&window, worker->Settings(), recorded);
                 return look(dialog);
             }},
            {"update reminder",
             [&] {
                 UpdateReminderDlg dialog(&window);
                 return look(dialog);
             }},
            {"software update",
             [&] {
                 CLXUpdateDlg dialog(&window, *worker, recorded, window.messageTarget(), "1.0.0");
                 return look(dialog);
             }},
            {"reader settings",
             [&] {
                 // The reader settings sheet is returned by BuildReaderSettingsSheet rather than
                 // built here, and is judged through the pointer it returns.
                 const auto sheet = BuildReaderSettingsSheet(*worker, sendList, recorded, &window);
                 return look(*sheet);
             }},
            {"format",
             [&] {
                 CLXFormatDlg dialog(&window, *worker, recorded);
                 return look(dialog);
             }},
            {"progress",
             [&] {
                 CLXProgressDlg dialog(&window, *worker, recorded);
                 return look(dialog);
             }},
            {"title list fetch",
             [&] {
                 TitleListFetchDlg dialog(&window, *worker, (dir / "__TITLES").string(), 0);
                 return look(dialog);
             }},
            {"handbook",
             [&] {
                 HandbookWindow handbook(library.path("handbook.html"), &window);
                 return look(handbook);
             }},
            {"about", [&] { return InModal(look, [&] { showAbout(&window); }); }},
            {"question", [&] { return InModal(look, [&] { boxes.ask("Question", "Yes?"); }); }},
            {"question with a check box",
             [&] {
                 // checked is a local of the outer lambda, so it stays alive for as long as
                 // InModal runs the box that writes to it.
                 bool checked = false;
                 return InModal(look, [&] {
                     boxes.askWithCheckBox("Question", "Yes?", "&Do not ask again", checked);
                 });
             }},
            {"warning", [&] { return InModal(look, [&] { boxes.confirm("Warning", "Go on?"); }); }},
            {"deletion",
             [&] {
                 return InModal(look, [&] {
                     boxes.confirmAction("Delete", "Delete it?", MainWindow::tr("&Delete"), false);
                 });
             }},
        };
        std::vector<std::pair<QString, QStringList>> found;
        // The windows are built and judged one after another, in the order of the list above.
        for (const auto& [name, lookAt] : windows) found.emplace_back(name, lookAt());
        return found;
    }
};
