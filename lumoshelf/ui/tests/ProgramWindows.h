#pragma once

// Every window and dialog the program shows, each built as the program builds it, for the checks
// that go through them all: the mnemonics, the Tab order and what a screen reader is told.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DemoLibrary.h"
#include "library/LXLibraryDoc.h"
#include "online/AdvancedSetupDlg.h"
#include "online/LXUpdateDlg.h"
#include "online/UpdateReminderDlg.h"
#include "settings/LXConfigSheet.h"
#include "settings/LXFormatDlg.h"
#include "settings/LXSerialPortDlg.h"
#include "settings/ReaderSettingsSheet.h"
#include "testing/ReaderFixture.h"
#include "testing/RecordingPrompts.h"
#include "transfers/LXProgressDlg.h"
#include "transfers/TitleListFetchDlg.h"
#include "transfers/TransferWorker.h"
#include "ui/CategoriseDialog.h"
#include "ui/EditionDialog.h"
#include "ui/EditionProgressDialog.h"
#include "ui/HelpWindows.h"
#include "ui/MainWindow.h"
#include "ui/PageBkProps.h"
#include "ui/PreferencesDialog.h"
#include "ui/ProgramSession.h"
#include "widgets/CredentialDialog.h"
#include "widgets/UserPrompts.h"

// The main window of a running session with one title, and a worker connected to a reader.
struct ProgramWindows {
    // Called with each window while it is open; a dialog is closed when the call returns.
    using Visit = std::function<void(const char* name, QWidget& window)>;

    MainWindow& window;
    CLXLibraryDoc& document;
    DemoLibrary& library;
    CLXTransferWorker& worker;
    RecordingPrompts& recorded;
    std::vector<std::string>& sendList;
    std::filesystem::path folder;

    void forEach(const Visit& visit) const {
        DialogPrompts boxes;
        boxes.setParent(&window);
        TransferWorkerPortLink portLink(worker);
        const auto show = [&](const char* name, QWidget& dialog) {
            dialog.show();
            dialog.activateWindow();
            QApplication::processEvents();
            visit(name, dialog);
        };
        visit("main window", window);
        {
            PreferencesDialog dialog(&window, library.settings, recorded);
            show("preferences", dialog);
        }
        {
            CategoriseDialog dialog(document.Categories(), {}, false, recorded, &window);
            show("categorise", dialog);
        }
        visitModal("title properties", visit,
                   [&] { showTitleProperties(document.CardAt(0), &window); });
        {
            EditionDialog dialog(EditionChoices{}, &window);
            show("edition", dialog);
        }
        {
            EditionProgressDialog dialog(&window);
            show("edition progress", dialog);
        }
        {
            CredentialDialog dialog("http://example.com/", &window);
            show("credentials", dialog);
        }
        {
            CLXSerialPortDlg dialog(&window, worker.Settings(), portLink, recorded, {});
            show("serial port", dialog);
        }
        {
            AdvancedSetupDlg dialog(&window, worker.Settings(), recorded);
            show("advanced setup", dialog);
        }
        {
            UpdateReminderDlg dialog(&window);
            show("update reminder", dialog);
        }
        {
            CLXUpdateDlg dialog(&window, worker, recorded, window.messageTarget(), "1.0.0");
            show("software update", dialog);
        }
        {
            const auto sheet = BuildReaderSettingsSheet(worker, sendList, recorded, &window);
            show("reader settings", *sheet);
        }
        {
            CLXFormatDlg dialog(&window, worker, recorded);
            show("format", dialog);
        }
        {
            CLXProgressDlg dialog(&window, worker, recorded);
            show("progress", dialog);
        }
        {
            TitleListFetchDlg dialog(&window, worker, (folder / "__TITLES").string(), 0);
            show("title list fetch", dialog);
        }
        {
            HandbookWindow handbook(library.path("handbook.html"), &window);
            show("handbook", handbook);
        }
        visitModal("about", visit, [&] { showAbout(&window); });
        visitModal("question", visit, [&] { boxes.ask("Question", "Yes?"); });
        bool checked = false;
        visitModal("question with a check box", visit, [&] {
            boxes.askWithCheckBox("Question", "Yes?", "&Do not ask again", checked);
        });
        visitModal("warning", visit, [&] { boxes.confirm("Warning", "Go on?"); });
        visitModal("deletion", visit, [&] {
            boxes.confirmAction("Delete", "Delete it?", MainWindow::tr("&Delete"), false);
        });
    }

private:
    // Visits the modal dialog that open brings up, then closes it.
    static void visitModal(const char* name, const Visit& visit,
                           const std::function<void()>& open) {
        bool opened = false;
        QTimer look;
        look.setInterval(10);
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            look.stop();
            opened = true;
            visit(name, *modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        look.start();
        open();
        EXPECT_TRUE(opened) << name << ": no dialog opened";
    }
};

// Calls look with the window as it opened (page ""), then with each other page of each of its
// tab widgets in front, by the page's name; only the page in front is on screen.
inline void ForEachPage(QWidget& window, const std::function<void(const QString& page)>& look) {
    look({});
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        const int current = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page) {
            if (page == current) continue;
            tabs->setCurrentIndex(page);
            look(tabs->tabText(page));
        }
        tabs->setCurrentIndex(current);
    }
}

// A simulated reader and a running session on a library of two titles, its main window shown,
// for the tests that go through every window.
class EveryWindowTest : public ReaderFixture {
protected:
    void forEachWindow(const ProgramWindows::Visit& visit) {
        StartReader();
        DemoLibrary library;
        library.edition(library.autoAddDir() + "/emma.lx", "Emma", "Jane Austen");
        library.edition(library.autoAddDir() + "/persuasion.lx", "Persuasion", "Jane Austen");
        RecordingPrompts recorded;
        ProgramSession session(recorded);
        ProgramSession::Options options;
        options.settingsPath = library.settingsPath();
        ASSERT_EQ(session.start(options), ProgramSession::Outcome::Running);
        session.window()->show();
        const ProgramWindows windows{
            *session.window(), *session.document(), library, *worker, recorded, sendList, dir};
        windows.forEach(visit);
    }
};
