// Makes the screenshot of the main window for the documentation: a demo library of a few
// editions, two titles on the reader and one with markups, rendered offscreen, light or dark, at
// any scale.
// Usage: window_screenshot [--dark] [--scale FACTOR] OUTPUT.png
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "library/LXLibraryDoc.h"
#include "library/SettingsStore.h"
#include "lumowriter/EditionPacker.h"
#include "ui/CategoryTree.h"
#include "ui/LibListView.h"
#include "ui/MainWindow.h"
#include "ui/ProgramSession.h"
#include "ui/TitleListModel.h"
#include "widgets/ColorScheme.h"
#include "widgets/PrintedPrompts.h"
#include "widgets/TextConversion.h"
#include "widgets/UserPrompts.h"

namespace {

// Writes seven demo editions into a temporary library whose settings point at it, starts the
// program's session on those settings, then edits the cards that session loaded: the Jane Austen
// titles marked as on the reader, Emma given one markup, and Fiction kept on the reader. The
// window is then dressed as if a reader were docked, its tree and list rebuilt from the changed
// document, one row selected, and the window grabbed into the PNG. Platform and scale go into the
// environment before QApplication is built, because Qt reads them at that point.
struct DemoTitle {
    const char* file;
    const char* title;
    const char* author;
    const char* genre;
    const char* owner;
    size_t pageBytes;
};

const DemoTitle kTitles[] = {
    {"emma", "Emma", "Jane Austen", "Fiction", "demo", 420000},
    {"persuasion", "Persuasion", "Jane Austen", "Fiction", "demo", 250000},
    {"hard-times", "Hard Times", "Charles Dickens", "Fiction", "demo", 310000},
    {"time-machine", "The Time Machine", "H. G. Wells", "Science Fiction", "demo", 180000},
    {"walden", "Walden", "Henry David Thoreau", "Essays", "[none]", 350000},
    {"origin", "On the Origin of Species", "Charles Darwin", "Science", "demo", 900000},
    {"moonstone", "The Moonstone", "Wilkie Collins", "Fiction", "demo", 480000},
};

}  // namespace

// Exits with 0 after help or a written PNG, 2 on bad arguments, and 1 when the session does not
// start or the image cannot be saved.
int main(int argc, char** argv) {
    const char* usage =
        "usage: window_screenshot [--dark] [--scale FACTOR] OUTPUT.png\n"
        "Renders the main window on a demo library (offscreen unless QT_QPA_PLATFORM is set)\n"
        "and saves it as OUTPUT.png.\n"
        "  --dark          with the dark palette instead of the style's light one\n"
        "  --scale FACTOR  at that scale (2 for 200 %), as QT_SCALE_FACTOR does\n";
    bool dark = false;
    const char* scale = nullptr;
    const char* output = nullptr;
    // Only one positional argument is taken; a second one, or any unknown option, prints the usage
    // and exits with 2.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--dark") == 0) {
            dark = true;
        } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc &&
                   std::strtod(argv[i + 1], nullptr) > 0) {
            scale = argv[++i];
        } else if (argv[i][0] != '-' && !output) {
            output = argv[i];
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (!output) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (scale) qputenv("QT_SCALE_FACTOR", scale);
    QApplication app(argc, argv);
    // The light case starts from the style's current palette, and both cases pass through
    // withLegibleSelection.
    QApplication::setPalette(withLegibleSelection(dark ? darkPalette() : QApplication::palette()));
    // Everything written below lives under this folder, which is removed when root goes out of
    // scope at the end of main.
    QTemporaryDir root;
    const QString library = root.filePath("library");
    QDir().mkpath(library + "/Books");
    QDir().mkpath(library + "/AutoAdd");
    CLXSettingsStore settings(toBytes(root.filePath("settings.ini")));
    settings.WriteString(toBytes(library), "Data Locations", "LibraryDir");
    settings.WriteString("library.lxl", "Data Locations", "LibraryFile");
    settings.WriteString(toBytes(library + "/Books"), "Data Locations", "BookDir");
    settings.WriteString(toBytes(library + "/AutoAdd"), "Data Locations", "AutoAddDir");
    settings.WriteString("COM1", "DataComm", "ComPort");
    // The editions go into the AutoAdd folder that the settings above name.
    for (const DemoTitle& demo : kTitles) {
        lumowriter::EditionLayout layout;
        layout.info = {{"Title", demo.title},
                       {"Author", demo.author},
                       {"genre", demo.genre},
                       {"username", demo.owner},
                       {"url", std::string("ebook:demo-") + demo.file}};
        layout.contents.push_back({"page1.html", std::string(demo.pageBytes, 'x')});
        std::string error;
        lumowriter::WriteEdition(layout, toBytes(library + "/AutoAdd/" + demo.file + ".lx"), error);
    }

    PrintedPrompts prompts;
    ProgramSession session(prompts);
    ProgramSession::Options options;
    options.settingsPath = root.filePath("settings.ini");
    if (session.start(options) != ProgramSession::Outcome::Running) return 1;
    CLXLibraryDoc& document = *session.document();
    for (int i = 0; i < document.GetCardCount(); ++i) {
        CLXCard card = document.GetCard(i);
        // This is an assignment, so it decides every card: Emma and Persuasion become true and the
        // rest false.
        card.onReader = card.author == "Jane Austen";
        if (card.title == "Emma") {
            CLXMarkup note;
            // Drops the last three characters of the stored path, its ".lx", and adds ".ln", so
            // .../emma.lx becomes .../emma.ln.
            note.SetFromPath(card.storedPath.substr(0, card.storedPath.size() - 3) + ".ln");
            card.markups.push_back(note);
        }
        // GetCard returned a copy, so the edit only counts once it is written back here.
        document.SetCard(i, card);
    }
    MainWindow& window = *session.window();
    window.resize(980, 560);
    // As the window is while a reader is docked: its state text and the commands it enables.
    window.readerStatePane().setText(QObject::tr("Lumo eBook ready"));
    for (QAction* command : {window.readerActions().send, window.readerActions().readTitles,
                             window.readerActions().serialPort})
        command->setEnabled(true);
    // "Fiction" kept on the reader, with its marker in the tree.
    const std::string fiction = "Fiction";
    CLXCategoryListNode* kept = nullptr;
    // The flag is set, and kept dereferenced, only when FindCategory returns 0.
    if (FindCategory(document.Categories(), &fiction, nullptr, kept) == 0)
        kept->category.keepOnReader = true;
    // The tree and list are rebuilt after the document edits so that they show the new flags and
    // markups; index 1 is the second row of the rebuilt model.
    window.findChild<CategoryTree*>("categoryTree")->reload();
    window.findChild<QTreeWidget*>("categoryTree")->expandAll();
    window.listView().rebuildRows();
    window.listView().selectionModel()->select(
        window.listView().titleModel().index(1, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // A few passes of the event loop let pending layout and paint events run before the grab.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(output))) return 1;
    std::printf("wrote %s\n", output);
    return 0;
}
