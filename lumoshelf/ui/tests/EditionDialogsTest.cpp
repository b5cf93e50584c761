/*
 * Tests for the dialogs that build a new title from a page or document: the edition dialog, its
 * progress dialog, the credential prompt, and how a session handles a source given on the command
 * line. A modal dialog is answered by answerDialog, which must be armed before the call that opens
 * the dialog, because that call blocks in the dialog's own event loop until the answer closes it.
 * Tests that start a ProgramSession run it on a DemoLibrary, and a RecordingPrompts collects every
 * message so that a test can check what the user would have been told.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "DemoLibrary.h"
#include "SessionOptions.h"
#include "library/LXLibraryDoc.h"
#include "library/StringTable.h"
#include "testing/RecordingPrompts.h"
#include "testing/TestApp.h"
#include "testing/TinyHttpServer.h"
#include "ui/EditionDialog.h"
#include "ui/EditionProgressDialog.h"
#include "ui/EditionWindowUi.h"
#include "ui/MainWindow.h"
#include "ui/ProgramSession.h"
#include "ui/SingleInstance.h"
#include "widgets/CredentialDialog.h"

using namespace std::chrono_literals;

namespace {

// Answers the next modal dialog of type T once it is up.
template <typename T>
void answerDialog(std::function<void(T&)> answer) {
    // The timer is made on the heap because the caller returns from here and then blocks in the
    // dialog's event loop, where the timer keeps firing every 10 ms; once it has found its dialog
    // it removes itself with deleteLater.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        // qobject_cast gives null when no modal is up or the modal is of another type, so the
        // timer just waits for a later tick; only the first dialog of type T is answered.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopping before the answer runs means a dialog that is still up on a later tick is
            // not answered a second time.
            timer->stop();
            timer->deleteLater();
            answer(*dialog);
        }
    });
    timer->start(10);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // ASSERT_TRUE in a void helper returns from this helper only, so the calling test goes on
    // after the failure is recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(EditionDialogs, EditionDialogShowsAndReturnsTheChoices) {
    TestApp();
    EditionChoices choices;
    choices.source = "file:///tmp/a%20b.html";
    choices.title = "Given";
    choices.author = "Ann";
    choices.levels = 2;
    choices.links = true;
    EditionWindowUi editionUi;

    // The first answer only checks that the dialog shows the choices it was given, then rejects
    // it.
    answerDialog<EditionDialog>([](EditionDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Create new title");
        EXPECT_EQ(dialog.sourceEdit().text(), "file:///tmp/a%20b.html");
        EXPECT_EQ(dialog.levelsBox().value(), 2);
        EXPECT_TRUE(dialog.linksBox().isChecked());
        EXPECT_FALSE(dialog.imagesBox().isChecked());
        dialog.reject();
    });
    // On reject EditEdition returns false and leaves the choices as they were, so the title is
    // still "Given".
    EXPECT_FALSE(editionUi.EditEdition(choices));
    EXPECT_EQ(choices.title, "Given");

    answerDialog<EditionDialog>([](EditionDialog& dialog) {
        // The title is given with spaces around it and a UTF-8 é; the check below expects it
        // trimmed to "Café Book" with the é kept.
        dialog.titleEdit().setText(QString::fromUtf8("  Caf\xc3\xa9 Book "));
        dialog.authorEdit().clear();
        dialog.subExpressionEdit().setText("chapter[0-9]+");
        dialog.imagesBox().setChecked(true);
        dialog.linksBox().setChecked(false);
        // Links was unchecked just above, and the levels box is then expected to be disabled: the
        // depth only matters when links are followed.
        EXPECT_FALSE(dialog.levelsBox().isEnabled());
        dialog.accept();
    });
    ASSERT_TRUE(editionUi.EditEdition(choices));
    EXPECT_EQ(choices.title, "Caf\xc3\xa9 Book");
    // A cleared author comes back as an empty string, not as the old "Ann".
    EXPECT_EQ(choices.author, "");
    EXPECT_EQ(choices.subExpression, "chapter[0-9]+");
    EXPECT_TRUE(choices.images);
    EXPECT_FALSE(choices.links);
    // The source field was not touched, so it comes back unchanged, still percent-encoded.
    EXPECT_EQ(choices.source, "file:///tmp/a%20b.html");
}

TEST(EditionDialogs, ProgressDialogShowsPositionsBusyCounterAndBothLines) {
    TestApp();
    EditionProgressDialog dialog;
    // ShowPosition(4, 3) is expected to show the window and set the bar to step 3 of 4.
    dialog.ShowPosition(4, 3);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.bar().maximum(), 4);
    EXPECT_EQ(dialog.bar().value(), 3);
    // In busy mode the bar is expected to have a fixed maximum of 99, with the counter of 57 as
    // its value.
    dialog.ShowBusy(57);
    EXPECT_EQ(dialog.bar().maximum(), 99);
    EXPECT_EQ(dialog.bar().value(), 57);
    dialog.SetText("Reading file:///a.html");
    dialog.SetStatusText("Connected");
    EXPECT_EQ(dialog.textLine().text(), "Reading file:///a.html");
    EXPECT_EQ(dialog.statusLine().text(), "Connected");
    EXPECT_FALSE(dialog.StopRequested());
    // Escape does not close this dialog: the dialog stays up, asks for a stop and says
    // "Stopping..." on its status line.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.StopRequested());
    EXPECT_EQ(dialog.statusLine().text(), "Stopping...");
}

TEST(EditionDialogs, StopEndsABuildThatWaitsOnTheNetwork) {
    TestApp();
    DemoLibrary library;
    // Every request gets the same short page, but StallAfterHead holds the answer for 30 s, so the
    // build waits on the network.
    TinyHttpServer server(
        [](const std::string&) { return TinyHttpServer::Answer("200 OK", "<p>Never</p>"); });
    server.StallAfterHead(30s);
    RecordingPrompts prompts;
    ProgramSession session(prompts);
    answerDialog<EditionDialog>([](EditionDialog& dialog) { dialog.accept(); });
    answerDialog<EditionProgressDialog>([](EditionProgressDialog& dialog) {
        // The stop button is clicked 300 ms after the progress dialog appears; with &dialog as the
        // context, the click is dropped if the dialog is already gone by then.
        QTimer::singleShot(300, &dialog, [&dialog] {
            QTest::mouseClick(dialog.findChild<QPushButton*>(), Qt::LeftButton);
        });
    });
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(session.start(optionsFor(library, QString::fromStdString(server.Url("/slow.htm")))),
              ProgramSession::Outcome::Running);
    // 10 s is well below the 30 s stall, so the start can only return this early if the stop cut
    // the wait short.
    EXPECT_LT(clock.elapsed(), 10000);
    // A stopped build adds no card, and it tells the user nothing, so prompts.told stays empty.
    EXPECT_EQ(session.document()->GetCardCount(), 0);
    EXPECT_TRUE(prompts.told.isEmpty()) << prompts.told.join("\n").toStdString();
}

TEST(EditionDialogs, CredentialPromptGivesUserAndPasswordOrNothing) {
    TestApp();
    EditionWindowUi editionUi;
    std::string user = "old", password = "old";
    answerDialog<CredentialDialog>([](CredentialDialog& dialog) {
        // The password field must hide what is typed.
        EXPECT_EQ(dialog.passwordEdit().echoMode(), QLineEdit::Password);
        dialog.userEdit().setText("reader");
        dialog.passwordEdit().setText("open sesame");
        dialog.accept();
    });
    // On accept the dialog's text replaces the "old" user and password.
    ASSERT_TRUE(editionUi.AskCredentials("http://books.example/", user, password));
    EXPECT_EQ(user, "reader");
    EXPECT_EQ(password, "open sesame");

    answerDialog<CredentialDialog>([](CredentialDialog& dialog) { dialog.reject(); });
    // A rejected prompt returns false; the values are not checked after that.
    EXPECT_FALSE(editionUi.AskCredentials("http://books.example/", user, password));
}

TEST(EditionDialogs, UrlsOnTheCommandLineStayAsTheyAre) {
    // A URL is handed on as it is, while a relative path is joined to the given folder and ".." is
    // resolved: "docs/../a.html" with "/home/u" gives "/home/u/a.html".
    EXPECT_EQ(absoluteCommandLinePath("http://books.example/a.htm", "/home/u"),
              "http://books.example/a.htm");
    EXPECT_EQ(absoluteCommandLinePath("docs/../a.html", "/home/u"), "/home/u/a.html");
}

TEST(EditionDialogs, DocumentOnTheCommandLineIsBuiltIntoATitle) {
    TestApp();
    DemoLibrary library;
    // The file name has a space in it, to check that the edition dialog shows the source as a file
    // URL with %20.
    const QString page = library.path("docs/my page.html");
    QDir().mkpath(library.path("docs"));
    writeFile(page,
              "<html><head><title>Command Line Book</title></head><body><p>Hi</p></body>"
              "</html>");
    RecordingPrompts prompts;
    ProgramSession session(prompts);

    answerDialog<EditionDialog>([](EditionDialog& dialog) {
        EXPECT_TRUE(dialog.sourceEdit().text().endsWith("/docs/my%20page.html"));
        dialog.authorEdit().setText("Me");
        dialog.accept();
    });
    ASSERT_EQ(session.start(optionsFor(library, page)), ProgramSession::Outcome::Running);
    CLXLibraryDoc& doc = *session.document();
    ASSERT_EQ(doc.GetCardCount(), 1);
    // The title comes from the page's <title> element and the author from the dialog.
    EXPECT_EQ(doc.CardAt(0).title, "Command Line Book");
    EXPECT_EQ(doc.CardAt(0).author, "Me");
    EXPECT_TRUE(QFile::exists(toQString(doc.CardAt(0).storedPath)));
    EXPECT_TRUE(QDir(library.libraryDir() + "/SelfPublishing").isEmpty());

    // Handed over by a second start: cancelled, then a file that is not there.
    answerDialog<EditionDialog>([](EditionDialog& dialog) { dialog.reject(); });
    // openCommandLineFile is the entry point for a file that a second start hands over;
    // processEvents lets the queued work for it run.
    session.window()->openCommandLineFile(page);
    QCoreApplication::processEvents();
    EXPECT_EQ(doc.GetCardCount(), 1);
    // The recorded prompts are cleared so that the checks below see only what the missing file
    // causes.
    prompts.told.clear();
    prompts.titles.clear();
    prompts.icons.clear();
    answerDialog<EditionDialog>([](EditionDialog& dialog) { dialog.accept(); });
    session.window()->openCommandLineFile(library.path("docs/gone.html"));
    QCoreApplication::processEvents();
    // One message is expected, titled like the dialog and shown with the Stop icon.
    ASSERT_EQ(prompts.told, QStringList{"The selected title cannot be found"});
    EXPECT_EQ(prompts.titles.front(), "Create new title");
    EXPECT_EQ(prompts.icons.front(), UserPrompts::Icon::Stop);
}

}  // namespace
