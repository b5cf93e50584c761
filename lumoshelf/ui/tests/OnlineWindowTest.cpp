// The main window's online side: what the online code posts to it, and the way from a reader
// without usable software to the update dialog.
#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <deque>
#include <memory>
#include <thread>

#include "DemoLibrary.h"
#include "library/LXLibraryDoc.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "online/LXUpdateDlg.h"
#include "online/ServerSettings.h"
#include "online/UpdateReminderDlg.h"
#include "testing/ChildProcess.h"
#include "testing/RecordingPrompts.h"
#include "testing/TestApp.h"
#include "transfers/TransferWorker.h"
#include "ui/EditionDialog.h"
#include "ui/LibListView.h"
#include "ui/MainWindow.h"
#include "ui/OnlineCommands.h"
#include "ui/ProgramSession.h"
#include "ui/ReaderWindowLink.h"
#include "ui/TitleListModel.h"
#include "widgets/AppMessageEvent.h"
#include "widgets/AppMessages.h"
#include "widgets/TextConversion.h"

using namespace std::chrono_literals;
using ::testing::Contains;

namespace {

// Each test gets a running session over a fresh demo library, with requests sent to a loopback
// port; RecordingPrompts keeps what would be shown to the user (messages, titles, icons, opened
// pages) so the tests can read it back.
class OnlineWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        // Requests go to a loopback port where nothing listens.
        ASSERT_TRUE(StoreServerUrl(
            library.settings,
            "http://127.0.0.1:" + std::to_string(lumotest::FreeLoopbackPort()) + "/lx_orva.cgi"));
        // The session, the worker, the link and the online commands are built in this order
        // because each later one takes references to objects made before it.
        session = std::make_unique<ProgramSession>(prompts);
        worker = std::make_unique<TransferWorkerOwner>(toBytes(library.settingsPath()));
        // The worker is reached through the owner with a double dereference; the link also gets
        // the session's reader hooks.
        link = std::make_unique<ReaderWindowLink>(**worker, prompts, session->readerHooks());
        ProgramSession::Options options;
        options.settingsPath = library.settingsPath();
        // The session's hand-over patience is set to 500 ms; start must report Running before the
        // window and document below are used.
        options.handOverPatience = 500ms;
        ASSERT_EQ(session->start(options), ProgramSession::Outcome::Running);
        // Attaching needs the window and document, which exist only once start has succeeded.
        link->attach(window(), *session->document());
        online = std::make_unique<OnlineCommands>(window(), *session->document(), **worker, *link,
                                                  prompts);
        // Drains whatever the setup posted, so each test begins from a quiet event queue.
        settle();
    }
    // Resets in the reverse of the order SetUp built them, so nothing outlives an object it refers
    // to, and all of it is gone while the library and prompts still exist.
    void TearDown() override {
        online.reset();
        link.reset();
        worker.reset();
        session.reset();
    }

    // Valid only after SetUp's start succeeded.
    MainWindow& window() const { return *session->window(); }
    // Five rounds rather than one, so events posted while earlier ones are handled also run;
    // anything put off longer, such as a timer, needs the polling loops used below.
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // Wraps text and caption in a TextPayload, sends wParam with lParam 0, then settles so the
    // window has handled the message before the test checks anything.
    void post(unsigned message, const QString& text = {}, const QString& caption = {},
              std::intptr_t wParam = 0) {
        window().messageTarget()->post(message, wParam, 0,
                                       std::make_unique<TextPayload>(text, caption));
        settle();
    }

    DemoLibrary library;
    RecordingPrompts prompts;
    std::unique_ptr<ProgramSession> session;
    std::unique_ptr<TransferWorkerOwner> worker;
    std::unique_ptr<ReaderWindowLink> link;
    std::unique_ptr<OnlineCommands> online;
};

TEST_F(OnlineWindowTest, WhatTheOnlineCodePostsReachesTheUser) {
    // A wParam of 1 gives the Stop icon with the caption; the next post uses the default 0 and no
    // caption, which is recorded as Information with an empty title.
    post(WM_APP_SHOW_ERROR, "Connection was Reset (ReadFile)", "Could not connect", 1);
    post(WM_APP_SHOW_ERROR, "Closed tonight");
    EXPECT_EQ(prompts.told, (QStringList{"Connection was Reset (ReadFile)", "Closed tonight"}));
    EXPECT_EQ(prompts.titles, (QStringList{"Could not connect", ""}));
    EXPECT_EQ(prompts.icons,
              (std::vector{UserPrompts::Icon::Stop, UserPrompts::Icon::Information}));

    post(WM_APP_STATUS_TEXT, "Attempting to connect to the Internet");
    EXPECT_EQ(window().statusBar()->currentMessage(), "Attempting to connect to the Internet");

    auto* activity = window().findChild<QProgressBar*>("onlineActivity");
    ASSERT_NE(activity, nullptr);
    // Begin and end are counted: after two begins and one end the bar still shows, after the
    // second end it hides, and a third, unmatched end leaves it hidden.
    post(WM_APP_ONLINE_BEGIN);
    post(WM_APP_ONLINE_BEGIN);
    post(WM_APP_ONLINE_END);
    EXPECT_TRUE(activity->isVisibleTo(&window()));
    post(WM_APP_ONLINE_END);
    post(WM_APP_ONLINE_END);
    EXPECT_FALSE(activity->isVisibleTo(&window()));

    // The page goes to the prompts' opener and the status bar names it.
    post(WM_APP_OPEN_URL, "http://pages.example/done");
    EXPECT_EQ(prompts.opened, QStringList{"http://pages.example/done"});
    EXPECT_EQ(window().statusBar()->currentMessage(),
              "Opening URL (http://pages.example/done) in default browser...");
    // The status bar says so for a few seconds, not until something else comes.
    QElapsedTimer shown;
    // Polls in 50 ms steps for up to 10 s until the message clears by itself.
    shown.start();
    while (!window().statusBar()->currentMessage().isEmpty() && shown.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(window().statusBar()->currentMessage().isEmpty());

    // Pages that the browser cannot show are told once, with the page, however many come.
    prompts.browserStarts = false;
    for (const char* page : {"http://pages.example/again", "http://pages.example/more"}) {
        window().messageTarget()->post(WM_APP_OPEN_URL, 0, 0,
                                       std::make_unique<TextPayload>(page, QString()));
    }
    settle();
    // Three is the two errors from the start of this test plus exactly one for the pages, and that
    // one names the first page.
    ASSERT_EQ(prompts.told.size(), 3);
    EXPECT_TRUE(prompts.told.back().startsWith(
        QString::fromStdString(MessageText(ids::kBrowserNotStarted))));
    EXPECT_TRUE(prompts.told.back().contains("http://pages.example/again"));
    EXPECT_TRUE(window().statusBar()->currentMessage().isEmpty());
}

TEST_F(OnlineWindowTest, ATitleFromTheServerJoinsTheLibrary) {
    // The edition file is written into the library folder; importing it must add one card and
    // remove the file.
    const QString saved = library.edition(library.path("title123456.lx"), "Persuasion", "Austen");
    post(WM_APP_ADD_TITLE, saved);
    ASSERT_EQ(session->document()->GetCardCount(), 1);
    EXPECT_EQ(session->document()->CardAt(0).title, "Persuasion");
    EXPECT_FALSE(QFile::exists(saved));
}

// The server's title comes while the update dialog is open; the file was once removed before the
// queue, which waits for the dialog to close, came to import it.
TEST_F(OnlineWindowTest, ATitleFromTheServerWaitsWhileADialogIsOpen) {
    const QString saved = library.edition(library.path("title654321.lx"), "Emma", "Austen");
    // A modal dialog stands in for the update dialog while the title arrives.
    QDialog update(&window());
    update.setModal(true);
    update.show();
    post(WM_APP_ADD_TITLE, saved);
    // While the dialog is open the title is neither imported nor deleted.
    EXPECT_EQ(session->document()->GetCardCount(), 0);
    EXPECT_TRUE(QFile::exists(saved));
    update.hide();
    // QTRY_COMPARE keeps processing events until the queued import runs after the dialog hides, or
    // times out.
    QTRY_COMPARE(session->document()->GetCardCount(), 1);
    EXPECT_EQ(session->document()->CardAt(0).title, "Emma");
    EXPECT_FALSE(QFile::exists(saved));
    // Any told message containing "Error" would mean the import could not find the file.
    EXPECT_TRUE(prompts.told.filter("Error").isEmpty()) << prompts.told.join('|').toStdString();
}

// A web address that gives no title: after the error the address dialog opens again with what
// the user typed.
TEST_F(OnlineWindowTest, AnAddressThatGivesNoTitleIsAskedForAgain) {
    // A file address to a page that does not exist, so fetching it yields no title.
    const QString typed = "file://" + library.path("missing/page.html");
    QStringList shown;      // what each address dialog held when it opened
    QList<int> toldBefore;  // how many messages the user had been shown by then
    QTimer answer;
    answer.setInterval(20);
    // Every 20 ms the timer answers whatever modal dialog is up: the first address dialog gets the
    // typed text and is accepted, any later one is rejected to end the loop, and an edition dialog
    // is accepted.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* address = qobject_cast<QInputDialog*>(modal)) {
            shown << address->textValue();
            toldBefore << int(prompts.told.size());
            if (shown.size() == 1) {
                address->setTextValue(typed);
                address->accept();
            } else {
                address->reject();
            }
        } else if (auto* edition = qobject_cast<EditionDialog*>(modal)) {
            edition->accept();
        }
    });
    answer.start();
    // Clearing here makes the count of told messages start at zero for this command.
    prompts.told.clear();  // what the start said about the serial port
    window().onlineActions().addFromAddress->trigger();
    QElapsedTimer waited;
    waited.start();
    // Waits up to 20 s for the second address dialog to open.
    while (shown.size() < 2 && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(shown, (QStringList{"", typed}));
    // The first dialog opened before any message and the second after exactly one, the error about
    // the address.
    EXPECT_EQ(toldBefore, (QList<int>{0, 1}));
    EXPECT_EQ(session->document()->GetCardCount(), 0);
}

TEST_F(OnlineWindowTest, SelfPublishedTitlesAreHandedToTheWebSite) {
    // The upload address lives in section SelfPublishing, key UploadURL.
    library.settings.WriteString("http://library.example/upload", "SelfPublishing", "UploadURL");
    // The last argument is the owner; "[none]" marks the user's own title, which the check below
    // finds percent-encoded in the path.
    window().importPaths({library.edition(library.path("mine.lx"), "Mine", "Me", "[none]"),
                          library.edition(library.path("theirs.lx"), "Theirs", "You", "bob")});
    settle();
    // With nothing selected the command is disabled.
    EXPECT_FALSE(window().onlineActions().uploadTitles->isEnabled());
    window().listView().selectAll();
    EXPECT_TRUE(window().onlineActions().uploadTitles->isEnabled());
    window().onlineActions().uploadTitles->trigger();
    settle();
    ASSERT_EQ(prompts.opened.size(), 1);
    EXPECT_TRUE(prompts.opened[0].startsWith("http://library.example/upload?PATH=%2f"));
    EXPECT_TRUE(prompts.opened[0].contains("%2fBooks%2f%5bnone%5d%2f"))
        << prompts.opened[0].toStdString();
}

// A command that sends nothing to the web site says why: no upload address is set, or none of
// the selected titles is the user's own.
TEST_F(OnlineWindowTest, SendingToTheWebSiteTellsWhyNothingWent) {
    window().importPaths({library.edition(library.path("mine.lx"), "Mine", "Me", "[none]"),
                          library.edition(library.path("theirs.lx"), "Theirs", "You", "bob")});
    settle();
    prompts.told.clear();
    window().listView().selectAll();
    // The fixture sets no upload address, so the first attempt must say so and open nothing.
    window().onlineActions().uploadTitles->trigger();
    settle();
    ASSERT_EQ(prompts.told.size(), 1);
    EXPECT_TRUE(prompts.told[0].startsWith("No upload address for the web site is set."))
        << prompts.told[0].toStdString();

    library.settings.WriteString("http://library.example/upload", "SelfPublishing", "UploadURL");
    window().listView().clearSelection();
    // View rows need not follow card order, so each row is mapped to its card to find and select
    // only "Theirs".
    for (int row = 0; row < window().listView().titleModel().rowCount(); ++row) {
        const int card = window().listView().titleModel().cardIndexOfRow(row);
        if (session->document()->CardAt(card).title == "Theirs")
            window().listView().selectionModel()->select(
                window().listView().titleModel().index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    window().onlineActions().uploadTitles->trigger();
    settle();
    // The second message is the one for a selection with none of the user's own titles.
    ASSERT_EQ(prompts.told.size(), 2);
    EXPECT_TRUE(prompts.told[1].startsWith("None of the selected titles can go to the web site"))
        << prompts.told[1].toStdString();
    EXPECT_TRUE(prompts.opened.isEmpty());
}

// A hand-edited upload address of another scheme once reached the desktop's opener.
TEST_F(OnlineWindowTest, AnUploadAddressThatIsNoWebAddressIsRefused) {
    // An address with the file scheme must be refused before it reaches the opener.
    library.settings.WriteString("file:///home/ann/run.desktop", "SelfPublishing", "UploadURL");
    window().importPaths({library.edition(library.path("mine.lx"), "Mine", "Me", "[none]")});
    settle();
    prompts.told.clear();
    window().listView().selectAll();
    window().onlineActions().uploadTitles->trigger();
    settle();
    EXPECT_TRUE(prompts.opened.isEmpty()) << prompts.opened.join(' ').toStdString();
    ASSERT_EQ(prompts.told.size(), 1);
    EXPECT_TRUE(
        prompts.told[0].startsWith("The upload address (SelfPublishing/UploadURL) is not "
                                   "used"))
        << prompts.told[0].toStdString();
}

// A reader without software brings the reminder; "Update Now" opens the update dialog.
TEST_F(OnlineWindowTest, TheReminderLeadsToTheUpdateDialog) {
    QStringList reminders;
    // The first reminder is answered with "Remind Me Later", the second with "Update Now".
    std::deque<const char*> buttons = {"remindLater", "updateNow"};
    int updates = 0;
    QTimer answerer;
    // Buttons are clicked only while answers remain; the update dialog is counted and rejected.
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* reminder = qobject_cast<UpdateReminderDlg*>(modal);
            reminder && !buttons.empty()) {
            reminders << reminder->windowTitle();
            reminder->findChild<QPushButton*>(buttons.front())->click();
            buttons.pop_front();
        } else if (auto* update = qobject_cast<CLXUpdateDlg*>(modal)) {
            ++updates;
            update->reject();
        }
    });
    answerer.start(20);
    // The need for an update is posted twice, each time waiting up to 100 rounds of 10 ms for its
    // reminder.
    for (int offer = 0; offer < 2; ++offer) {
        post(WM_APP_NEED_UPDATE);
        for (int i = 0; i < 100 && reminders.size() <= offer; ++i) {
            settle();
            std::this_thread::sleep_for(10ms);
        }
        if (offer == 0) {
            EXPECT_EQ(updates, 0);  // "Remind Me Later" only closes the reminder
        }
    }
    // The update dialog may open only after the second reminder closes, so it is waited for
    // separately.
    for (int i = 0; i < 100 && updates == 0; ++i) {
        settle();
        std::this_thread::sleep_for(10ms);
    }
    // Exactly one update dialog, from "Update Now", and both reminders carry the same title.
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(reminders, QStringList(2, "You need to update your Lumo eBook software"));
}

}  // namespace
