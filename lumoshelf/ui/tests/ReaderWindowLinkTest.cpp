#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <fstream>

#include "testing/TestApp.h"

#include "library/LXLibraryDoc.h"
#include "library/SettingsStore.h"
#include "lumosim/Simulator.h"
#include "testing/EditionBuilder.h"
#include "testing/RecordingPrompts.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempFolderTest.h"
#include "transfers/LXProgressDlg.h"
#include "transfers/TransferWorker.h"
#include "ui/LibListView.h"
#include "ui/LibraryWindowUi.h"
#include "ui/MainWindow.h"
#include "ui/ReaderStartup.h"
#include "ui/ReaderView.h"
#include "ui/ReaderWindowLink.h"
#include "ui/TitleListModel.h"

using namespace lumotest;
namespace fs = std::filesystem;

namespace {

bool pumpUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

// The box that is open, as the user sees it.
QMessageBox* OpenBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

// The program's window, its reader side and the library, as the program puts them together, on
// the settings in the test's folder. The prompts record, or show real boxes.
template <class Prompts = RecordingPrompts>
struct WindowOnReader {
    explicit WindowOnReader(const fs::path& dir)
        : settings((dir / "settings.ini").string()),
          profile((dir / "profile.ini").string()),
          worker((dir / "settings.ini").string()),
          link(*worker, prompts, hooks),
          documentUi(prompts),
          document(settings, documentUi, hooks.systemImageSender),
          window(document, profile, prompts, documentUi) {
        EXPECT_TRUE(document.OnOpenDocument((dir / "lib/library.lxl").string()));
        if constexpr (std::is_same_v<Prompts, DialogPrompts>) prompts.setParent(&window);
    }
    // Once the library holds what the test needs.
    void Show() {
        window.showLibrary();
        link.attach(window, document);
    }
    bool ReaderReady(const std::string& id) {
        // The pane names the reader as it names itself, as it stands.
        EXPECT_EQ(window.readerStatePane().textFormat(), Qt::PlainText);
        return pumpUntil([&] {
            return window.readerStatePane().text().toStdString() == "Lumo eBook " + id + " ready";
        });
    }

    // The title's row alone is selected.
    void Select(const std::string& title) {
        CLibListView& list = window.listView();
        list.clearSelection();
        for (int row = 0; row < list.titleModel().rowCount(); ++row) {
            if (document.CardAt(list.titleModel().cardIndexOfRow(row)).title == title)
                list.selectionModel()->select(
                    list.titleModel().index(row, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    CLXSettingsStore settings;
    CLXSettingsStore profile;
    Prompts prompts;
    ReaderStartupHooks hooks;
    TransferWorkerOwner worker;
    ReaderWindowLink link;
    LibraryWindowUi documentUi;
    CLXLibraryDoc document;
    MainWindow window;
};

class ReaderWindowLinkTest : public lumotest::TempFolderTest {
protected:
    lumotest::PrivateDesktopFolders desktop{dir.string()};

    void SetUp() override {
        TestApp();
        fs::create_directories(dir / "lib/Books");
        fs::create_directories(dir / "flash");
    }
    // Settings for a reader on port that reads the reader's markups on every connection, never,
    // or after asking.
    void WriteSettings(const std::string& port, const std::string& readerId,
                       lumo::UploadMarkupsChoice uploadMarkups) {
        std::ofstream(dir / "settings.ini")
            << "[Data Locations]\nBookDir=" << (dir / "lib/Books").string()
            << "\n[DataComm]\nComPort=" << port << "\nBaud=31\n[" << readerId
            << "]\nUpload Markups=" << uploadMarkups << "\n";
    }
    std::unique_ptr<lumosim::Simulator> StartReader(
        const std::string& readerId, const fs::path& link = {},
        std::vector<std::string> refused = {}, const std::string& flash = "flash",
        const std::function<void(lumosim::SimulatorOptions&)>& change = {}) {
        lumosim::SimulatorOptions options;
        options.flash = dir / flash;
        options.identifier = readerId;
        options.link = link;
        options.refuse = std::move(refused);
        if (change) change(options);
        auto reader = std::make_unique<lumosim::Simulator>(options);
        reader->Start();
        return reader;
    }
    void Edition(const fs::path& path, const std::string& title) {
        EditionBuilder edition;
        edition.entries = {
            {"info", "Title=" + title + "\nurl=ebook:" + title + "\nusername=reader\n", 2}};
        edition.WriteTo(path);
    }
};

// A library with one title, and a reader that holds the title and its annotations.
TEST_F(ReaderWindowLinkTest, ANewConnectionReadsTheReadersTitlesAndMarkups) {
    Edition(dir / "moby.lx", "moby");
    Edition(dir / "flash/moby.lx", "moby");
    std::ofstream(dir / "flash/moby.la") << "annotations";
    auto reader = StartReader("WINDOW-READER");
    WriteSettings(reader->DevicePath(), "WINDOW-READER", lumo::kUploadAlways);
    {
        WindowOnReader program(dir);
        ASSERT_EQ(program.document.AddTitleFromFile((dir / "moby.lx").string(), false), 1);
        program.Show();
        EXPECT_TRUE(program.window.readerActions().serialPort->isEnabled());
        EXPECT_FALSE(program.window.readerActions().send->isEnabled());

        ASSERT_EQ(program.hooks.connect(), 0);
        ASSERT_TRUE(pumpUntil([&] { return !program.document.CardAt(0).markups.empty(); }));
        const CLXMarkup& markup = program.document.CardAt(0).markups[0];
        EXPECT_EQ(markup.readerId, "WINDOW-READER");
        EXPECT_EQ(markup.path, (dir / "lib/Books/WINDOW-READER/moby.la").string());
        EXPECT_EQ(program.document.CardAt(0).onReader, 1u);
        ASSERT_TRUE(program.ReaderReady("WINDOW-READER"));

        program.window.listView().selectAll();
        EXPECT_TRUE(pumpUntil([&] { return program.window.readerActions().send->isEnabled(); }));
        reader->SetSilent(true);
        EXPECT_TRUE(pumpUntil([&] {
            return program.window.readerStatePane().text() ==
                   "Lumo eBook not found.  Is it docked and turned on?";
        }));
        EXPECT_FALSE(program.window.readerActions().send->isEnabled());
        EXPECT_TRUE(program.prompts.told.empty());
    }
    reader->Stop();
}

// The cradle plugged in after the start: its port appears, and the program connects as it does
// at start-up, without a restart.
TEST_F(ReaderWindowLinkTest, AReaderWhosePortAppearsLaterIsConnected) {
    const fs::path port = dir / "cradle/tty";
    WriteSettings(port.string(), "LATE-READER", lumo::kUploadNever);
    WindowOnReader program(dir);
    program.Show();
    EXPECT_NE(program.hooks.connect(), 0);

    // The folder of the port does not exist yet either, as /dev/serial/by-id before the first
    // adapter.
    fs::create_directories(port.parent_path());
    auto reader = StartReader("LATE-READER", port);
    EXPECT_TRUE(program.ReaderReady("LATE-READER"));
    reader->Stop();
}

// A title sent shows as on the reader as soon as the job has ended well, and stays selected.
TEST_F(ReaderWindowLinkTest, ATitleSentShowsAsOnTheReaderAtOnce) {
    Edition(dir / "emma.lx", "emma");
    auto reader = StartReader("SEND-READER");
    WriteSettings(reader->DevicePath(), "SEND-READER", lumo::kUploadNever);
    {
        WindowOnReader program(dir);
        ASSERT_EQ(program.document.AddTitleFromFile((dir / "emma.lx").string(), false), 1);
        program.Show();
        ASSERT_EQ(program.hooks.connect(), 0);
        ASSERT_TRUE(program.ReaderReady("SEND-READER"));
        EXPECT_EQ(program.document.CardAt(0).onReader, 0u);

        program.window.listView().selectAll();
        ASSERT_TRUE(pumpUntil([&] { return program.window.readerActions().send->isEnabled(); }));
        program.window.readerActions().send->trigger();
        EXPECT_TRUE(pumpUntil([&] { return program.document.CardAt(0).onReader == 1u; }));
        // The selection stays for the next command.
        EXPECT_EQ(program.window.listView().selectedCards(), std::vector<int>{0});
        EXPECT_TRUE(pumpUntil([&] { return program.window.readerActions().send->isEnabled(); }));
        // A title whose file went, still selected, cannot be sent.
        program.document.SetDeleteMarks(0, true, false);
        ASSERT_EQ(program.document.DeleteMarkedTitles(), 0);
        EXPECT_EQ(program.window.listView().selectedCards(), std::vector<int>{0});
        EXPECT_FALSE(program.window.readerActions().send->isEnabled());
        ASSERT_EQ(program.document.UndoLastDeletion().titlesNotBack, 0);
        EXPECT_TRUE(program.window.readerActions().send->isEnabled());
        // A list that shows other titles has nothing selected to send.
        CLXFilter nothing;
        nothing.AddKeyword("no such title");
        program.document.SetFilter(nothing);
        EXPECT_FALSE(program.window.readerActions().send->isEnabled());
        const fs::path stored = program.document.CardAt(0).storedPath;
        EXPECT_TRUE(fs::exists(dir / "flash" / stored.filename()));
        EXPECT_TRUE(program.prompts.told.empty());
    }
    reader->Stop();
}

// A transfer error in a real box, answered as a user does. The job ends, and its progress dialog
// goes, while the box is open; pressing OK then must touch nothing that has gone, and the window
// goes on working: the next title is sent.
TEST_F(ReaderWindowLinkTest, ARealErrorBoxOutlivesTheTransferItTellsOf) {
    Edition(dir / "emma.lx", "emma");
    Edition(dir / "walden.lx", "walden");
    auto reader = StartReader("REFUSING-READER", {}, {"*emma*"});
    WriteSettings(reader->DevicePath(), "REFUSING-READER", lumo::kUploadNever);
    {
        WindowOnReader<DialogPrompts> program(dir);
        ASSERT_EQ(program.document.AddTitleFromFile((dir / "emma.lx").string(), false), 1);
        ASSERT_EQ(program.document.AddTitleFromFile((dir / "walden.lx").string(), false), 1);
        program.Show();
        ASSERT_EQ(program.hooks.connect(), 0);
        ASSERT_TRUE(program.ReaderReady("REFUSING-READER"));

        QStringList boxes;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            QMessageBox* box = OpenBox();
            // The user reads the box until the job behind it has ended.
            const auto* progress = program.window.findChild<CLXProgressDlg*>();
            if (!box || (progress && progress->isVisible())) return;
            boxes << box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        });
        user.start(20);

        program.Select("emma");
        ASSERT_TRUE(pumpUntil([&] { return program.window.readerActions().send->isEnabled(); }));
        program.window.readerActions().send->trigger();
        ASSERT_TRUE(pumpUntil([&] { return !boxes.isEmpty(); }));
        EXPECT_EQ(boxes, QStringList{"EB_ERR_CANT_ACCESS_REMOTE_FILE"});

        program.Select("walden");
        ASSERT_TRUE(pumpUntil([&] { return program.window.readerActions().send->isEnabled(); }));
        program.window.readerActions().send->trigger();
        const auto onReader = [&](int card) {
            return fs::exists(dir / "flash" /
                              fs::path(program.document.CardAt(card).storedPath).filename());
        };
        EXPECT_TRUE(pumpUntil([&] { return onReader(1) && program.link.isReaderReady(); }));
        EXPECT_EQ(boxes.size(), 1);
        EXPECT_FALSE(OpenBox());
        EXPECT_FALSE(onReader(0));
    }
    reader->Stop();
}

// While the user has a box of the program open, the reader connects, drops and connects again:
// its "Upload Markups" question waits for the box to close, and then comes once.
TEST_F(ReaderWindowLinkTest, TheReadersQuestionWaitsForTheOpenBoxAndComesOnce) {
    auto reader = StartReader("ASKING-READER");
    WriteSettings(reader->DevicePath(), "ASKING-READER", lumo::kUploadPrompt);
    {
        WindowOnReader<DialogPrompts> program(dir);
        program.Show();
        QMessageBox own(QMessageBox::Information, "Own box", "A box the user has open",
                        QMessageBox::Ok, &program.window);
        own.open();

        QStringList questions;
        bool ownOpenAtQuestion = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            QMessageBox* box = OpenBox();
            if (!box || box == &own || box->property("answered").isValid()) return;
            box->setProperty("answered", true);
            questions << box->windowTitle();
            ownOpenAtQuestion = own.isVisible();
            box->button(QMessageBox::No)->click();
        });
        user.start(20);

        ASSERT_EQ(program.hooks.connect(), 0);
        ASSERT_TRUE(program.ReaderReady("ASKING-READER"));
        reader->SetSilent(true);
        ASSERT_TRUE(pumpUntil([&] {
            return program.window.readerStatePane().text() == "Connecting to the Lumo eBook...";
        }));
        reader->SetSilent(false);
        ASSERT_TRUE(program.ReaderReady("ASKING-READER"));
        EXPECT_EQ(OpenBox(), &own);
        EXPECT_TRUE(questions.isEmpty());

        own.button(QMessageBox::Ok)->click();
        ASSERT_TRUE(pumpUntil([&] { return !questions.isEmpty(); }));
        QElapsedTimer more;
        more.start();
        pumpUntil([&] { return more.elapsed() > 2000; });
        EXPECT_EQ(questions, QStringList{"Upload Markups"});
        EXPECT_FALSE(ownOpenAtQuestion);
    }
    reader->Stop();
}

// Reader A is unplugged and reader B plugged into the same cradle half a second later, before a
// keep-alive went unanswered. The window learns that B is there before it reads anything: the
// status bar names B, and B's markups go into B's folder, beside A's, which stay as they were.
TEST_F(ReaderWindowLinkTest, AnotherReaderPluggedInAtOnceIsNotTakenForTheFirst) {
    Edition(dir / "moby.lx", "moby");
    for (const char* flash : {"flash", "flash-b"}) {
        fs::create_directories(dir / flash);
        Edition(dir / flash / "moby.lx", "moby");
    }
    std::ofstream(dir / "flash/moby.la") << "annotations of reader A";
    std::ofstream(dir / "flash-b/moby.la") << "annotations of reader B";
    const fs::path cradle = dir / "cradle";
    auto reader = StartReader("READER-A", cradle);
    std::ofstream(dir / "settings.ini")
        << "[Data Locations]\nBookDir=" << (dir / "lib/Books").string()
        << "\n[DataComm]\nComPort=" << cradle.string()
        << "\nBaud=31\n[READER-A]\nUpload Markups=2\n[READER-B]\nUpload Markups=2\n";
    {
        WindowOnReader program(dir);
        ASSERT_EQ(program.document.AddTitleFromFile((dir / "moby.lx").string(), false), 1);
        program.Show();
        ASSERT_EQ(program.hooks.connect(), 0);
        ASSERT_TRUE(program.ReaderReady("READER-A"));
        ASSERT_TRUE(pumpUntil([&] { return program.document.CardAt(0).markups.size() == 1; }));

        reader.reset();
        QElapsedTimer unplugged;
        unplugged.start();
        pumpUntil([&] { return unplugged.elapsed() > 500; });
        reader = StartReader("READER-B", cradle, {}, "flash-b");
        ASSERT_TRUE(program.ReaderReady("READER-B"));
        ASSERT_TRUE(pumpUntil([&] { return program.document.CardAt(0).markups.size() == 2; }));
        const std::vector<CLXMarkup>& markups = program.document.CardAt(0).markups;
        for (const CLXMarkup& markup : markups) {
            EXPECT_EQ(markup.path, (dir / "lib/Books" / markup.readerId / "moby.la").string());
            EXPECT_EQ(lumotest::ReadFile(markup.path),
                      "annotations of reader " + markup.readerId.substr(7));
        }
        EXPECT_NE(markups[0].readerId, markups[1].readerId);
        EXPECT_TRUE(program.prompts.told.empty()) << program.prompts.told.join('|').toStdString();
    }
    reader->Stop();
}

// Prompts that note, for each question, whether a transfer was under way as it was asked.
class WatchingPrompts : public RecordingPrompts {
public:
    bool askWithCheckBox(const QString& title, const QString& text, const QString& checkBoxText,
                         bool& checked) override {
        overTransfer.push_back(transferUnderWay && transferUnderWay());
        return RecordingPrompts::askWithCheckBox(title, text, checkBoxText, checked);
    }
    std::function<bool()> transferUnderWay;
    std::vector<bool> overTransfer;
};

// A job of the reader's settings runs while the line loses the reader for a moment: the reader
// comes back as a new connection in the middle of the job. The "Upload Markups" question, answered
// when the reader first came, is not asked again for it, over the job or after it.
TEST_F(ReaderWindowLinkTest, TheQuestionIsNotAskedAgainWhenTheReaderIsBackDuringAJob) {
    Edition(dir / "flash/moby.lx", "moby");
    std::ofstream(dir / "flash/moby.la") << "annotations";
    for (int i = 0; i < 4; ++i)
        std::ofstream(dir / ("font" + std::to_string(i) + ".lxf")) << std::string(25000, 'f');
    auto reader = StartReader("ASKED-READER");
    WriteSettings(reader->DevicePath(), "ASKED-READER", lumo::kUploadPrompt);
    {
        WindowOnReader<WatchingPrompts> program(dir);
        program.prompts.transferUnderWay = [&] {
            for (const auto* dialog : program.window.findChildren<CLXProgressDlg*>())
                if (dialog->isVisible()) return true;
            return !program.worker->IsIdle();
        };
        program.Show();
        ASSERT_EQ(program.hooks.connect(), 0);
        ASSERT_TRUE(program.ReaderReady("ASKED-READER"));
        ASSERT_TRUE(pumpUntil([&] { return program.prompts.asked.size() == 1; }));

        std::vector<std::string> fonts;
        for (int i = 0; i < 4; ++i)
            fonts.push_back((dir / ("font" + std::to_string(i) + ".lxf")).string());
        const unsigned connection = program.worker->ConnectionCount();
        reader->SetSilent(true);
        auto* progress = new CLXProgressDlg(&program.window, *program.worker, program.prompts);
        progress->StartSendJob(fonts, nullptr);
        ASSERT_TRUE(pumpUntil(
            [&] { return program.worker->GetEbConnectState() == EB_ERR_STATUS_NOT_CONNECTED; }));
        reader->SetSilent(false);
        ASSERT_TRUE(pumpUntil([&] { return program.worker->ConnectionCount() > connection; }));
        ASSERT_TRUE(pumpUntil([&] { return program.worker->IsIdle(); }));
        QElapsedTimer after;
        after.start();
        pumpUntil([&] { return after.elapsed() > 3000; });
        EXPECT_EQ(program.prompts.asked.size(), 1) << program.prompts.asked.join('|').toStdString();
        EXPECT_EQ(program.prompts.overTransfer, std::vector<bool>{false});
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(fs::exists(dir / "flash" / ("font" + std::to_string(i) + ".lxf")));
    }
    reader->Stop();
}

// The reader is gone for longer than a moment in the middle of a job, and comes back: its titles
// are asked about again, but only once the job and its dialog are over, and once.
TEST_F(ReaderWindowLinkTest, AReaderBackAfterAWhileIsAskedAboutOnceTheJobIsOver) {
    Edition(dir / "flash/moby.lx", "moby");
    std::ofstream(dir / "flash/moby.la") << "annotations";
    std::vector<std::string> fonts;
    for (int i = 0; i < 4; ++i) {
        fonts.push_back((dir / ("font" + std::to_string(i) + ".lxf")).string());
        std::ofstream(fonts.back()) << std::string(25000, 'f');
    }
    auto reader = StartReader("ASKED-READER");
    WriteSettings(reader->DevicePath(), "ASKED-READER", lumo::kUploadPrompt);
    {
        WindowOnReader<WatchingPrompts> program(dir);
        program.prompts.transferUnderWay = [&] {
            for (const auto* dialog : program.window.findChildren<CLXProgressDlg*>())
                if (dialog->isVisible()) return true;
            return !program.worker->IsIdle();
        };
        program.Show();
        ASSERT_EQ(program.hooks.connect(), 0);
        ASSERT_TRUE(pumpUntil([&] { return program.prompts.asked.size() == 1; }));

        reader->SetSilent(true);
        auto* progress = new CLXProgressDlg(&program.window, *program.worker, program.prompts);
        progress->StartSendJob(fonts, nullptr);
        ASSERT_TRUE(pumpUntil([&] {
            return program.window.readerStatePane().text() == "Connecting to the Lumo eBook...";
        }));
        QElapsedTimer away;
        away.start();
        pumpUntil([&] { return away.elapsed() > 11000; });
        reader->SetSilent(false);
        ASSERT_TRUE(pumpUntil([&] { return program.prompts.asked.size() == 2; }));
        QElapsedTimer after;
        after.start();
        pumpUntil([&] { return after.elapsed() > 3000; });
        EXPECT_EQ(program.prompts.asked.size(), 2) << program.prompts.asked.join('|').toStdString();
        EXPECT_EQ(program.prompts.overTransfer, (std::vector<bool>{false, false}));
        for (const std::string& font : fonts)
            EXPECT_TRUE(fs::exists(dir / "flash" / fs::path(font).filename()));
    }
    reader->Stop();
}

// An edition of an owner and a genre, with a page of the given size.
std::string ShelfEdition(const std::string& name, const std::string& owner,
                         const std::string& genre, std::size_t pageBytes = 1000) {
    EditionBuilder edition;
    edition.entries = {{"page", std::string(pageBytes, 'p')},
                       {"info",
                        "Title=" + name + "\nurl=ebook:" + name + "\nusername=" + owner +
                            "\ngenre=" + genre + "\n",
                        2}};
    return edition.Build();
}

int ShelfRows(const MainWindow& window) { return window.readerView().table().model()->rowCount(); }

// A reader with titles bought elsewhere: the Reader view shows all it holds with the free flash,
// and Copy All Missing brings the titles the library lacks home, with their markups, in one job.
TEST_F(ReaderWindowLinkTest, TitlesFromElsewhereAreShownAndCopiedHome) {
    WriteFile(dir / "elsewhere/ann/moby.lx", ShelfEdition("moby", "ann", "Sea"));
    WriteFile(dir / "elsewhere/ann/moby.la", "annotations");
    WriteFile(dir / "elsewhere/bob/emma.lx", ShelfEdition("emma", "bob", "Novels"));
    WriteFile(dir / "held.lx", ShelfEdition("held", "ann", "Sea"));
    WriteFile(dir / "flash/held.lx", ShelfEdition("held", "ann", "Sea"));
    auto reader = StartReader("SHELF-READER", {}, {}, "flash", [&](lumosim::SimulatorOptions& o) {
        o.seedTitles = dir / "elsewhere";
    });
    WriteSettings(reader->DevicePath(), "SHELF-READER", lumo::kUploadAlways);
    {
        WindowOnReader program(dir);
        ASSERT_EQ(program.document.AddTitleFromFile((dir / "held.lx").string(), false), 1);
        program.Show();
        ASSERT_EQ(program.hooks.connect(), 0);
        ASSERT_TRUE(pumpUntil([&] { return ShelfRows(program.window) == 3; }));
        const lumo::ReaderShelf& shelf = program.window.readerView().shelf();
        EXPECT_EQ(shelf.MissingFromLibrary().size(), 2u);
        EXPECT_TRUE(shelf.flashFree.has_value());
        EXPECT_TRUE(program.window.flashPane().isVisibleTo(&program.window));
        EXPECT_TRUE(program.window.flashPane().text().endsWith("free on the reader"));

        auto* copyMissing = program.window.findChild<QPushButton*>("copyMissing");
        ASSERT_TRUE(pumpUntil([&] { return copyMissing->isEnabled(); }));
        copyMissing->click();
        ASSERT_TRUE(pumpUntil([&] { return !program.prompts.told.empty(); }));
        EXPECT_EQ(program.prompts.told.last(),
                  "Copied 2 titles to the library. 1 markup file came with them.");
        ASSERT_EQ(program.document.GetCardCount(), 3);
        EXPECT_EQ(lumotest::ReadFile(dir / "lib/Books/ann/moby.lx"),
                  ShelfEdition("moby", "ann", "Sea"));
        EXPECT_EQ(
            program.document.CardAt(1).markups.size() + program.document.CardAt(2).markups.size(),
            1u);
        EXPECT_TRUE(program.window.readerView().shelf().MissingFromLibrary().empty());
        EXPECT_FALSE(copyMissing->isEnabled());
    }
    reader->Stop();
}

// A category kept on the reader goes on the next connection without a click, never more than
// the free flash takes, and the list is read for it even when the titles are not read in.
TEST_F(ReaderWindowLinkTest, AKeptCategoryGoesOnConnectionWithinTheFreeFlash) {
    for (const char* name : {"one", "two", "three"})
        WriteFile(dir / (std::string(name) + ".lx"), ShelfEdition(name, "ann", "Poems", 3000));
    WriteFile(dir / "flash/two.lx", ShelfEdition("two", "ann", "Poems", 3000));
    const std::uint64_t each = ShelfEdition("one", "ann", "Poems", 3000).size();
    auto reader = StartReader("KEEP-READER", {}, {}, "flash", [&](lumosim::SimulatorOptions& o) {
        o.flashSize = 2 * each + 200;  // two and one more
    });
    WriteSettings(reader->DevicePath(), "KEEP-READER", lumo::kUploadNever);
    {
        WindowOnReader program(dir);
        for (const char* name : {"one", "two", "three"})
            ASSERT_EQ(program.document.AddTitleFromFile(
                          (dir / (std::string(name) + ".lx")).string(), false),
                      1);
        const std::string poems = "Poems";
        CLXCategoryListNode* node = nullptr;
        ASSERT_EQ(FindCategory(program.document.Categories(), &poems, nullptr, node), 0);
        node->category.keepOnReader = true;
        program.Show();
        ASSERT_EQ(program.hooks.connect(), 0);
        const QLabel* kept = program.window.findChild<QLabel*>("keptCategoriesLine");
        ASSERT_TRUE(pumpUntil([&] { return !kept->text().isEmpty(); }));
        EXPECT_TRUE(kept->text().endsWith(
            "Sent 1 title of the kept categories to the reader. 1 title did not fit in its free "
            "flash."))
            << kept->text().toStdString();
        const int sent =
            int(fs::exists(dir / "flash/one.lx")) + int(fs::exists(dir / "flash/three.lx"));
        EXPECT_EQ(sent, 1);
        EXPECT_TRUE(fs::exists(dir / "flash/two.lx"));
        EXPECT_EQ(ShelfRows(program.window), 2);
        EXPECT_TRUE(program.prompts.told.empty()) << program.prompts.told.join('|').toStdString();
    }
    reader->Stop();
}

// A reader busy for a while after each file does not give its status at once when a job ends:
// the free flash stays in the status bar, read again once the reader answers.
TEST_F(ReaderWindowLinkTest, TheFreeFlashStaysWhileTheReaderIsBusyAfterAJob) {
    WriteFile(dir / "one.lx", ShelfEdition("one", "ann", "Poems"));
    auto reader = StartReader("BUSY-READER", {}, {}, "flash",
                              [](lumosim::SimulatorOptions& o) { o.busyAfterFileMs = 1500; });
    WriteSettings(reader->DevicePath(), "BUSY-READER", lumo::kUploadNever);
    {
        WindowOnReader program(dir);
        ASSERT_EQ(program.document.AddTitleFromFile((dir / "one.lx").string(), false), 1);
        const std::string poems = "Poems";
        CLXCategoryListNode* node = nullptr;
        ASSERT_EQ(FindCategory(program.document.Categories(), &poems, nullptr, node), 0);
        node->category.keepOnReader = true;
        program.Show();
        ASSERT_EQ(program.hooks.connect(), 0);
        const QLabel* kept = program.window.findChild<QLabel*>("keptCategoriesLine");
        ASSERT_TRUE(pumpUntil([&] { return !kept->text().isEmpty(); }));
        EXPECT_TRUE(kept->text().endsWith("Sent 1 title of the kept categories to the reader."))
            << kept->text().toStdString();
        QElapsedTimer after;
        after.start();
        pumpUntil([&] { return after.elapsed() > 4000; });
        EXPECT_TRUE(program.window.flashPane().isVisibleTo(&program.window));
        EXPECT_TRUE(program.window.flashPane().text().endsWith("free on the reader"));
        EXPECT_TRUE(program.window.readerView().shelf().flashFree.has_value());
    }
    reader->Stop();
}

// A send that does not fit says so before anything is sent, and sends the titles that fit when
// the user agrees.
TEST_F(ReaderWindowLinkTest, ASendThatDoesNotFitOffersWhatFits) {
    WriteFile(dir / "big.lx", ShelfEdition("big", "ann", "Sea", 20000));
    WriteFile(dir / "small.lx", ShelfEdition("small", "ann", "Sea", 100));
    auto reader = StartReader("FIT-READER", {}, {}, "flash",
                              [](lumosim::SimulatorOptions& o) { o.flashSize = 5000; });
    WriteSettings(reader->DevicePath(), "FIT-READER", lumo::kUploadNever);
    {
        WindowOnReader program(dir);
        for (const char* name : {"big", "small"})
            ASSERT_EQ(program.document.AddTitleFromFile(
                          (dir / (std::string(name) + ".lx")).string(), false),
                      1);
        program.Show();
        ASSERT_EQ(program.hooks.connect(), 0);
        ASSERT_TRUE(program.ReaderReady("FIT-READER"));
        program.window.listView().selectAll();
        ASSERT_TRUE(pumpUntil([&] { return program.window.readerActions().send->isEnabled(); }));
        program.prompts.answers = {false};
        program.window.readerActions().send->trigger();
        ASSERT_EQ(program.prompts.actions, QStringList{"Send What Fits"});
        EXPECT_TRUE(
            program.prompts.asked.last().startsWith("This will not fit on the reader: it needs "))
            << program.prompts.asked.last().toStdString();
        EXPECT_TRUE(program.prompts.asked.last().contains("1 of the 2 titles fit"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(fs::is_empty(dir / "flash"));

        program.prompts.answers = {true};
        program.window.readerActions().send->trigger();
        ASSERT_TRUE(pumpUntil([&] { return fs::exists(dir / "flash/small.lx"); }));
        EXPECT_FALSE(fs::exists(dir / "flash/big.lx"));
        EXPECT_TRUE(pumpUntil([&] { return program.window.readerActions().send->isEnabled(); }));
    }
    reader->Stop();
}

// A reader unplugged in the middle of a copy: the copy is cancelled, nothing half-made is left in
// the book folder and no card is made for it; the view keeps the last list, marked as such.
TEST_F(ReaderWindowLinkTest, AReaderUnpluggedInTheMiddleOfACopyLeavesNoHalfTitle) {
    WriteFile(dir / "elsewhere/ann/long.lx", ShelfEdition("long", "ann", "Sea", 60000));
    auto reader = StartReader("UNPLUG-READER", {}, {}, "flash", [&](lumosim::SimulatorOptions& o) {
        o.seedTitles = dir / "elsewhere";
        o.pace = true;
    });
    WriteSettings(reader->DevicePath(), "UNPLUG-READER", lumo::kUploadAlways);
    {
        WindowOnReader program(dir);
        program.Show();
        ASSERT_EQ(program.hooks.connect(), 0);
        ASSERT_TRUE(pumpUntil([&] { return ShelfRows(program.window) == 1; }));
        auto* copyMissing = program.window.findChild<QPushButton*>("copyMissing");
        ASSERT_TRUE(pumpUntil([&] { return copyMissing->isEnabled(); }));
        copyMissing->click();
        CLXProgressDlg* dialog = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            dialog = program.window.findChild<CLXProgressDlg*>();
            return dialog && dialog->findChild<QLabel*>() && !program.worker->IsIdle();
        }));
        QElapsedTimer running;
        running.start();
        pumpUntil([&] { return running.elapsed() > 1500; });
        reader->Stop();
        reader.reset();
        QPointer<CLXProgressDlg> open(dialog);
        ASSERT_TRUE(open);
        open->findChild<QPushButton*>("cancel")->click();
        ASSERT_TRUE(pumpUntil([&] { return !program.prompts.told.empty(); }));
        EXPECT_TRUE(program.prompts.told.last().contains("not copied because the copy ended early"))
            << program.prompts.told.last().toStdString();
        EXPECT_EQ(program.document.GetCardCount(), 0);
        EXPECT_FALSE(fs::exists(dir / "lib/Books/ann"));
        ASSERT_TRUE(pumpUntil([&] {
            return program.window.findChild<QLabel*>("readerListStatus")
                ->text()
                .startsWith("This is the last list read from the reader UNPLUG-READER");
        }));
        EXPECT_EQ(ShelfRows(program.window), 1);
    }
}

}  // namespace
