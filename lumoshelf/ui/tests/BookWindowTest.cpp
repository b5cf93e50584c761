// EPUB books in the window: dropped in a folder, taken from the auto-add folder, and previewed.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>
#include <memory>

#include "DemoLibrary.h"
#include "library/LXLibraryDoc.h"
#include "lumowriter/MakeLumoEBook.h"
#include "testing/RecordingPrompts.h"
#include "testing/TestApp.h"
#include "ui/LibListView.h"
#include "ui/MainWindow.h"
#include "ui/PreviewWindow.h"
#include "ui/ProgramSession.h"
#include "ui/TitleListModel.h"

using namespace std::chrono_literals;

namespace {

// Reads a book from the LUMOWRITER_BOOKS folder; a file that cannot be opened gives an empty
// array.
QByteArray Fixture(const char* name) {
    QFile file(QString(LUMOWRITER_BOOKS) + "/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class BookWindowTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }

    // The same edition converter, stop, outcome and description functions are passed as the
    // program's main passes. The assertion leaves start() early when the session is not running.
    void start() {
        session = std::make_unique<ProgramSession>(prompts);
        ProgramSession::Options options;
        options.settingsPath = library.settingsPath();
        options.dataFolder = library.path("data");
        options.handOverPatience = 500ms;
        options.editionConverter = MakeLumoEBook;
        options.editionStop = StopLumoEdition;
        options.editionOutcome = LumoEBookLastOutcome;
        options.editionDescribe = DescribeLumoEBookSource;
        ASSERT_EQ(session->start(options), ProgramSession::Outcome::Running);
        settle();
    }
    // Three event-loop passes let queued work, such as adding titles after a drop, finish before
    // the checks.
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Parent folders are made first, so names with subfolders such as "books/older/road2.epub" can
    // be written. The path is returned for later checks.
    QString put(const QString& name, const QByteArray& bytes) const {
        const QString path = library.path(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    MainWindow& window() const { return *session->window(); }
    CLXLibraryDoc& document() const { return *session->document(); }

    DemoLibrary library;
    RecordingPrompts prompts;
    std::unique_ptr<ProgramSession> session;
};

// Before, the books of a dropped folder were passed over without a word.
TEST_F(BookWindowTest, AFolderOfBooksDroppedOnTheWindowBecomesTitlesWithOneSummary) {
    start();
    const QByteArray book = Fixture("epub3.epub");
    put("books/road.epub", book);
    put("books/older/road2.epub", Fixture("epub2.epub"));
    // The first 700 bytes of a valid book, which cannot be made into an edition.
    put("books/cut.epub", book.left(700));
    put("books/readme.txt", "not a book, and not named on its own");

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(library.path("books"))});
    CLibListView& list = window().listView();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &enter);
    // The view must accept the drag's entry before the drop is sent, as a real drag would.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &drop);
    settle();

    // The subfolder's book is taken in too: two editions from the two whole books.
    ASSERT_EQ(document().GetCardCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(document().CardAt(i).title, "The Wasteland Road");
        EXPECT_EQ(document().CardAt(i).author, "Ann Author & Bob Writer");
        EXPECT_EQ(document().CardAt(i).isbn, "9780306406157");
    }
    EXPECT_EQ(window().listView().titleModel().rowCount(), 2);
    ASSERT_EQ(prompts.told.size(), 1) << prompts.told.join('\n').toStdString();
    // The summary counts three documents, the text file not among them, and names only the cut
    // book among the failures.
    EXPECT_TRUE(prompts.told.front().startsWith("2 of 3 documents were made into editions"));
    EXPECT_TRUE(prompts.told.front().contains("cut.epub: ")) << prompts.told.front().toStdString();
    EXPECT_FALSE(prompts.told.front().contains("readme.txt"));
}

TEST_F(BookWindowTest, BooksInTheAutoAddFolderAreTakenInAtTheStart) {
    // The book is put in the auto-add folder before the session starts, so it is taken in during
    // start.
    const QString book = put("lib/AutoAdd/road.epub", Fixture("epub2.epub"));
    start();
    ASSERT_EQ(document().GetCardCount(), 1);
    EXPECT_EQ(document().CardAt(0).pubName, "Harbour Press");
    // The book no longer exists in the auto-add folder once it has been taken in.
    EXPECT_FALSE(QFileInfo::exists(book));
}

TEST_F(BookWindowTest, PreviewShowsThePagesAndFollowsOnlyLinksInsideTheBook) {
    put("lib/AutoAdd/road.epub", Fixture("epub3.epub"));
    start();
    ASSERT_EQ(document().GetCardCount(), 1);
    const std::string stored = document().CardAt(0).storedPath;
    QFile before(QString::fromStdString(stored));
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    // The stored edition's bytes and modification time are kept to show that previewing changes
    // neither.
    const QDateTime modified = QFileInfo(before).lastModified();

    // Selecting the only title enables the preview action.
    window().listView().selectAll();
    settle();
    QAction* preview = window().findChild<QAction*>("preview");
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->isEnabled());
    preview->trigger();
    settle();
    auto* shown = window().findChild<PreviewWindow*>("previewWindow");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), "Preview: The Wasteland Road");

    auto* contents = shown->findChild<QTreeWidget*>("previewContents");
    ASSERT_EQ(contents->topLevelItemCount(), 2);
    EXPECT_EQ(contents->topLevelItem(0)->text(0), "Departure");
    EXPECT_EQ(contents->topLevelItem(0)->child(0)->text(0), "At the Gate");
    EXPECT_EQ(contents->topLevelItem(1)->text(0), "Arrival");
    // Activating the contents entry "Arrival" opens page 3.
    emit contents->itemActivated(contents->topLevelItem(1), 0);
    EXPECT_EQ(shown->currentPage(), 3u);

    // A link to another page of the book, with a fragment, is followed to page 2.
    shown->followLink("page0002.html#fn1");
    EXPECT_EQ(shown->currentPage(), 2u);
    auto* page = shown->findChild<EditionPageView*>("previewPage");
    EXPECT_TRUE(page->toPlainText().contains("Dust, everywhere dust."));
    // A web address is not followed: the page stays at 2, and the link text says it was not opened
    // and names the address.
    shown->followLink("https://example.com/road");
    EXPECT_EQ(shown->currentPage(), 2u);
    EXPECT_TRUE(shown->linkText().contains("not opened")) << shown->linkText().toStdString();
    EXPECT_TRUE(shown->linkText().contains("https://example.com/road"));
    // Whatever a page names, the view loads nothing.
    EXPECT_FALSE(page->loadResource(QTextDocument::ImageResource,
                                    QUrl::fromLocalFile(QString::fromStdString(stored)))
                     .isValid());
    EXPECT_FALSE(
        page->loadResource(QTextDocument::StyleSheetResource, QUrl("https://example.com/style.css"))
            .isValid());
    shown->close();
    settle();

    // After the preview closes, the stored edition has the same bytes and modification time as
    // before.
    QFile after(QString::fromStdString(stored));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    EXPECT_EQ(QFileInfo(after).lastModified(), modified);
}

}  // namespace
