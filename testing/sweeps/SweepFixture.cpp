/*
 * Builds the small library every sweep starts from and runs the document, lumoctl or a fresh start
 * in traced children. PrepareLibrary writes the settings, adds titles through an OpenDocument,
 * attaches markups and a category to the first card, then saves. RunOnDocument and NextStart open
 * the same folder in a child that ends with _exit, so nothing after the work is traced. ConsoleUI
 * stands in for the user: it writes messages to standard error and counts the ones that are not
 * for information. moreTitles, set before PrepareLibrary runs, enlarges the library.
 */
#include "testing/sweeps/SweepFixture.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "library/LXCardErrors.h"
#include "library/LXCategory.h"
#include "library/LibraryLocation.h"
#include "library/StartupSettings.h"
#include "library/StringTable.h"
#include "testing/EditionBuilder.h"
#include "testing/TempFolder.h"

namespace sweeps {

namespace {
// Extra titles PrepareLibrary adds after the three fixed ones; 0 unless SetMoreTitles changed it.
int moreTitles = 0;
}  // namespace

void SetMoreTitles(int count) { moreTitles = count; }

fs::path SettingsPath(const fs::path& folder) { return folder / "config/settings.ini"; }
fs::path BookFolder(const fs::path& folder) { return folder / "lib/Books"; }

std::string EditionBytes(const std::string& title, const std::string& url, const std::string& genre,
                         std::size_t pageBytes) {
    lumotest::EditionBuilder edition;
    // The info entry starts with the Title= line EditionTitleOf reads, and its username matches
    // the title owner PrepareLibrary gives the markups.
    edition.entries = {{"info",
                        "Title=" + title + "\nAuthor=Writer of " + title +
                            "\nusername=reader1\nurl=" + url + "\ngenre=" + genre + "\n",
                        2},
                       {"page0001.html", "<p>" + title + "</p>" + std::string(pageBytes, 'p')}};
    return edition.Build();
}

void ConsoleUI::ShowMessage(const std::string& caption, const std::string& text, Icon icon) {
    std::cerr << caption << ": " << text << '\n';
    // Information messages are printed but not counted; every other icon adds one failure.
    if (icon != Icon::Information) ++failures;
}

bool ConsoleUI::AskYesNo(const std::string& caption, const std::string& text) {
    // Every question gets a no, and the text is printed so the sweep can see what was asked.
    std::cerr << caption << ": " << text << " (answered no)\n";
    return false;
}

void ConsoleUI::UpdateAllViews(int hint, const CLXCard* card) {
    // Only failed adds and reinstalls that name a card are reported; every other view update is
    // ignored.
    if (!card || (hint != HINT_ADD_FAILED && hint != HINT_REINSTALL_FAILED)) return;
    const CardErrorMessage message = MessageForCardError(*card);
    std::cerr << message.caption << ": " << message.text << '\n';
    ++failures;
}

// Members are built in declaration order, settings then ui then doc, so both exist before doc
// takes them.
OpenDocument::OpenDocument(const fs::path& folder)
    : settings(SettingsPath(folder).string()), doc(settings, ui) {
    // As the program starts: a library it cannot find is told, and it does not start.
    std::string libraryPath;
    // A nonzero error leaves opened false; the settings' read problem, when there is one, is added
    // to the message.
    if (const int error = LocateLibraryFile(settings, libraryPath)) {
        const std::string problem = settings.ReadProblem();
        ui.ShowMessage(LXString(ids::kErrorCaption),
                       MessageText(unsigned(error)) + (problem.empty() ? "" : " " + problem),
                       ILXLibraryUI::Icon::Stop);
        return;
    }
    // A document opened read-only does not count as opened.
    opened = doc.OnOpenDocument(libraryPath) && !doc.IsReadOnly();
    // This message does not change opened; it only reports the load error.
    if (!doc.IsBacked() && !doc.LastLoadError().empty())
        ui.ShowMessage(
            LXString(ids::kErrorCaption),
            "The library " + libraryPath + " could not be opened: " + doc.LastLoadError(),
            ILXLibraryUI::Icon::Stop);
}

void PrepareLibrary(const fs::path& folder) {
    const fs::path lib = folder / "lib";
    const fs::path books = BookFolder(folder);
    fs::create_directories(lib / "AutoAdd");
    fs::create_directories(books);
    // The settings name the library folder, the library file, the book folder and the auto-add
    // folder made above.
    lumotest::WriteFile(SettingsPath(folder),
                        "[Data Locations]\nLibraryDir=" + lib.string() +
                            "\nLibraryFile=library.lxl\nBookDir=" + books.string() +
                            "\nAutoAddDir=" + (lib / "AutoAdd").string() + "\n");
    {
        // Scoped so that this store is gone before OpenDocument opens the same settings file
        // below.
        CLXSettingsStore settings(SettingsPath(folder).string());
        WriteStartupDefaults(settings);
    }
    // Titles added one by one, so that their order in the library is known.
    const fs::path staging = folder / "staging";
    struct Title {
        const char* title;
        const char* url;
        const char* genre;
    };
    const Title titles[] = {{"Emma", "ebook:emma", "Fiction"},
                            {"Persuasion", "ebook:persuasion", "Fiction"},
                            {"Histories", "ebook:histories", "History"}};
    OpenDocument open(folder);
    for (const Title& title : titles) {
        // substr(6) drops "ebook:", so "ebook:emma" becomes staging/emma.lx.
        const fs::path source = staging / (std::string(title.url).substr(6) + ".lx");
        lumotest::WriteFile(source, EditionBytes(title.title, title.url, title.genre));
        open.doc.AddTitleFromFile(source.string(), true);
    }
    // Odd volumes go in Essays and even ones in Letters, each with a 500-byte page.
    for (int n = 1; n <= moreTitles; ++n) {
        const std::string name = "volume-" + std::to_string(n);
        const fs::path source = staging / (name + ".lx");
        lumotest::WriteFile(source, EditionBytes("Volume " + std::to_string(n), "ebook:" + name,
                                                 n % 2 ? "Essays" : "Letters", 500));
        open.doc.AddTitleFromFile(source.string(), true);
    }
    fs::remove_all(staging);

    // Each markup file holds its own name and 100 copies of the letter 'a' plus the kind, so files
    // of different kinds differ in content.
    const auto markup = [&](const fs::path& path, std::uint32_t kind, const std::string& reader) {
        lumotest::WriteFile(path, "markups of " + path.filename().string() + " " +
                                      std::string(100, static_cast<char>('a' + kind)));
        CLXMarkup record;
        record.SetPathAndKind(path.string(), kind);
        record.SetTitleOwner("reader1");
        record.SetReaderId(reader);
        open.doc.AttachMarkup(record);
    };
    markup(books / "reader1/emma.la", CLXMarkup::Annotation, "");
    markup(books / "reader1/emma.ln", CLXMarkup::Note, "");
    // The highlight sits under the reader's own folder with its reader id, the file the fetch
    // sweep later overwrites.
    markup(books / kReaderId / "histories.lh", CLXMarkup::Highlight, kReaderId);
    // Every third volume gets an annotation: with 40 more titles, volumes 3, 6, … 39 make 13 of
    // them.
    for (int n = 3; n <= moreTitles; n += 3)
        markup(books / "reader1" / ("volume-" + std::to_string(n) + ".la"), CLXMarkup::Annotation,
               "");

    CLXCategory favourites;
    favourites.InitCategory("Favourites", 0, std::nullopt, false);
    CLXCategoryListNode* node = nullptr;
    AddCategory(open.doc.Categories(), favourites, node);
    CLXCard emma = open.doc.GetCard(0);
    emma.categories.push_back(node->category.id);
    open.doc.SetCard(0, emma);
    // The count must be exactly 3 plus the extra titles, 43 at night, so an add that failed in
    // silence stops the sweep before it begins.
    if (!open.opened || open.doc.GetCardCount() != 3 + moreTitles || !open.doc.Save())
        throw std::runtime_error("the sweep's library could not be made");
}

TracedRun RunOnDocument(const fs::path& folder, const Injection& injection,
                        const std::function<int(OpenDocument&)>& work,
                        const std::function<void(OpenDocument&)>& setUp) {
    lumotest::TraceOptions options;
    options.powerCutFolder = folder.string();
    return lumotest::TraceFunction(
        [&] {
            OpenDocument open(folder);
            // Exit code 2 marks a document that did not open, before any call is counted; set-up
            // also runs uncounted.
            if (!open.opened) return 2;
            if (setUp) setUp(open);
            lumotest::BeginCountingFileCalls();
            const int result = work(open);
            // Nothing after the work is counted: the process ends here.
            std::fflush(nullptr);
            ::_exit(result);
        },
        injection, options);
}

TracedRun RunLumoctl(const std::vector<std::string>& arguments, const Injection& injection,
                     const lumotest::TraceOptions& options) {
    // The program path comes first as argv[0], then the given arguments.
    std::vector<std::string> argv = {LUMOCTL_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return lumotest::TraceProgram(argv, injection, options);
}

// Traced with no injection and default options; the child exits 0 only when the document opened.
TracedRun NextStart(const fs::path& folder) {
    return lumotest::TraceFunction(
        [&]() -> int {
            OpenDocument open(folder);
            std::fflush(nullptr);
            ::_exit(open.opened ? 0 : 1);
        },
        {});
}

}  // namespace sweeps
