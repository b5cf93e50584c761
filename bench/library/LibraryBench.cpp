// Times the library operations that grow with the library: reading and writing the library
// file, a full filter walk, adding one title and importing a folder, and the memory the open
// library takes; then lumoctl's listing and search on the same library, with the peak memory of
// each run. Run: library_bench [cards] (default 100000).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/FileUtil.h"
#include "library/LXLibraryDoc.h"
#include "library/LibraryFile.h"
#include "library/SettingsStore.h"
#include "lumowriter/EditionPacker.h"

namespace fs = std::filesystem;

namespace {

// Lets the document run without a window. Messages go to stderr, view updates are ignored, and
// every yes/no question is answered no, so any prompt the document raises takes its "no" path.
class SilentUI : public ILXLibraryUI {
public:
    void ShowMessage(const std::string&, const std::string& text, Icon) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
    }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    void UpdateAllViews(int, const CLXCard*) override {}
};

// Processor time, in seconds, of the whole process across all its threads, not just the calling
// thread.
double ProcessSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The wall time of the work; the processor time it took is kept for the report, because on a
// shared machine the wall time also counts the time other programs held the processor.
double lastProcessorSeconds = 0;

// Runs the work once and returns its wall seconds. As a side effect it leaves the processor
// seconds in lastProcessorSeconds. Report prints that global, so each Report must come straight
// after its own Timed call, with no other Timed call in between.
template <typename Work>
double Timed(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    const double processorStart = ProcessSeconds();
    work();
    lastProcessorSeconds = ProcessSeconds() - processorStart;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads the VmRSS line, whose value is in kB, and returns it in whole MB, or -1 if the line is
// absent. atol skips the spaces after the six-character prefix, so "VmRSS:   204800 kB" gives 200.
long ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
    return -1;
}

// A figure counts as "ok" only when strictly below the limit. The processor time is appended for
// time units only, multiplied by 1000 when the unit is "ms"; memory rows have no timed work to
// show.
void Report(const char* what, double value, double limit, const char* unit) {
    std::printf("%-48s %9.3f %-3s (target < %g %s) %-4s", what, value, unit, limit, unit,
                value < limit ? "ok" : "OVER");
    const double scale = std::string(unit) == "ms" ? 1000 : 1;
    if (std::string(unit) != "MB")
        std::printf("  processor %.3f %s", lastProcessorSeconds * scale, unit);
    std::printf("\n");
}

// Each number gives its own title and url, so editions with different numbers are different
// titles. Author and genre cycle through 300 and 40 values. Every edition has the same
// 2000-character page.
std::string WriteEdition(const fs::path& path, int number) {
    lumowriter::EditionLayout layout;
    const std::string n = std::to_string(number);
    layout.info = {{"Title", "Imported " + n},
                   {"Author", "Writer " + std::to_string(number % 300)},
                   {"username", "importer"},
                   {"url", "ebook:imported-" + n},
                   {"genre", "Genre " + std::to_string(number % 40)}};
    layout.contents.push_back(
        {"page1.html", "<html><body>" + std::string(2000, 'x') + "</body></html>"});
    std::string bytes, error;
    lumowriter::PackEdition(layout, bytes, error);
    lumo::WriteFileAtomically(path.string(), bytes);
    return path.string();
}

struct CommandFigures {
    double seconds = 0;
    double processorSeconds = 0;
    double peakMegabytes = 0;
};

// One run of lumoctl on the library, its output thrown away.
CommandFigures RunLumoctl(const std::string& settingsPath, const std::vector<std::string>& args) {
    // All words are in place before any pointer is taken. Inserting afterwards could reallocate
    // the strings and leave the argv pointers dangling.
    std::vector<std::string> words = {LUMOCTL_PATH, "--settings", settingsPath};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Flushed before fork so that text still buffered is not copied into the child and written a
    // second time when the child reopens stdout.
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        // The child's output goes to /dev/null. If execv returns, _exit(127) ends the child
        // without running the parent's exit handlers or flushing its copies of the streams.
        std::freopen("/dev/null", "w", stdout);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // wait4 both reaps the child and fills in its resource usage. ru_maxrss is in kilobytes here,
    // hence the division by 1024 to get MB.
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    CommandFigures figures;
    figures.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024;
    // Processor time is the child's user time plus its system time.
    for (const timeval& part : {usage.ru_utime, usage.ru_stime})
        figures.processorSeconds +=
            static_cast<double>(part.tv_sec) + static_cast<double>(part.tv_usec) / 1e6;
    // A failing run is only logged; its figures are still returned and counted in the median.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "lumoctl failed: status %d\n", status);
    return figures;
}

// The median of three runs, by time; the peak memory is the highest of the three.
CommandFigures MedianOfThree(const std::string& settingsPath,
                             const std::vector<std::string>& args) {
    // Runs are sorted by wall time and the middle one is taken. For times 1.2, 0.9 and 1.0 s the
    // median is the 1.0 s run, though its peak memory is raised to the largest of all three.
    std::vector<CommandFigures> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(RunLumoctl(settingsPath, args));
    std::sort(runs.begin(), runs.end(), [](const CommandFigures& a, const CommandFigures& b) {
        return a.seconds < b.seconds;
    });
    CommandFigures median = runs[1];
    for (const CommandFigures& run : runs)
        median.peakMegabytes = std::max(median.peakMegabytes, run.peakMegabytes);
    return median;
}

// Prints two rows, time against its limit and peak memory against its limit, each "ok" only when
// strictly below.
void ReportCommand(const char* what, const CommandFigures& figures, double secondsLimit,
                   double megabytesLimit) {
    std::printf("%-48s %9.3f s   (target < %g s) %-4s  processor %.3f s\n", what, figures.seconds,
                secondsLimit, figures.seconds < secondsLimit ? "ok" : "OVER",
                figures.processorSeconds);
    std::printf("%-48s %9.1f MB  (target < %.1f MB) %s\n", "  its peak memory",
                figures.peakMegabytes, megabytesLimit,
                figures.peakMegabytes < megabytesLimit ? "ok" : "OVER");
}

// Builds three fixed categories: id 358 gets kAllCategoryId, 359 gets kUnfiledCategoryId, and 360
// gets kNewCategoryId. It then adds 40 genre categories by name and collects their ids, so
// genreIds[g] is the category of "Genre g". Card 4242, for example, is titled "The Collected Title
// Number 4242", has author "Author 4242", owner "owner42", genre "Genre 2" and categories
// genreIds[2] and kNewCategoryId, and has no markup, because only every tenth card gets one.
LibraryContents SyntheticLibrary(int cards, const fs::path& bookDir) {
    LibraryContents contents;
    contents.cards.reserve(static_cast<size_t>(cards));
    std::vector<std::string> genreIds;
    for (unsigned id : {358u, 359u, 360u}) {
        CLXCategory category;
        category.InitCategory(std::nullopt, id,
                              std::string(id == 358   ? kAllCategoryId
                                          : id == 359 ? kUnfiledCategoryId
                                                      : kNewCategoryId),
                              true);
        CLXCategoryListNode* node = nullptr;
        AddCategory(contents.categories, category, node);
    }
    for (int g = 0; g < 40; ++g) {
        CLXCategoryListNode* node = nullptr;
        FindOrCreateByName(contents.categories, "Genre " + std::to_string(g), node);
        genreIds.push_back(node->category.id);
    }
    for (int i = 0; i < cards; ++i) {
        CLXCard card;
        const std::string n = std::to_string(i);
        card.title = "The Collected Title Number " + n;
        card.author = "Author " + std::to_string(i % 5000);
        card.isbn = "978-" + n;
        card.genre = "Genre " + std::to_string(i % 40);
        card.username = "owner" + std::to_string(i % 100);
        card.url = "ebook:title-" + n;
        card.version = "1";
        card.pubName = "Publisher " + std::to_string(i % 200);
        card.storedPath = (bookDir / card.username / ("title-" + n + ".lx")).string();
        card.sourcePath = "/media/cdrom/titles/title-" + n + ".lx";
        card.presence = 1;
        card.fileSize = 200000 + static_cast<std::uint32_t>(i);
        card.type = CARD_EDITION;
        card.categories = {genreIds[static_cast<size_t>(i % 40)], kNewCategoryId};
        if (i % 10 == 0) {
            CLXMarkup markup;
            markup.SetFromPath((bookDir / "R1" / ("title-" + n + ".la")).string());
            markup.SetReaderId("R1");
            card.markups.push_back(markup);
        }
        contents.cards.push_back(std::move(card));
    }
    return contents;
}

}  // namespace

int main(int argc, char** argv) {
    // The card count comes from atoi, and the generation loop below runs that many times.
    const int cards = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::string pattern = (fs::temp_directory_path() / "library-bench-XXXXXX").string();
    // The temporary directory is created by mkdtemp, and everything the bench writes is placed
    // under it.
    const fs::path root = ::mkdtemp(pattern.data());
    const fs::path bookDir = root / "Books";
    fs::create_directories(bookDir);
    CLXSettingsStore settings((root / "settings.ini").string());
    settings.WriteString(bookDir.string(), "Data Locations", "BookDir");
    const std::string libraryPath = (root / "library.lxl").string();

    {
        // Built and written inside a block so the synthetic contents are destroyed before the
        // memory baseline is taken. The reported MB then covers only the opened document.
        LibraryContents contents = SyntheticLibrary(cards, bookDir);
        lumo::WriteFileAtomically(libraryPath, StoreLibrary(contents));
    }
    std::printf("library of %d cards, %.1f MB on disk\n", cards,
                static_cast<double>(fs::file_size(libraryPath)) / 1e6);

    {
        // Measured before the document exists, so the later difference is what opening the library
        // added.
        const long baseline = ResidentMegabytes();
        SilentUI ui;
        CLXLibraryDoc doc(settings, ui);
        Report("reading the library file (open)", Timed([&] { doc.OnOpenDocument(libraryPath); }),
               0.5, "s");
        Report("memory of the open library", static_cast<double>(ResidentMegabytes() - baseline),
               300, "MB");
        Report("writing the library file (save)", Timed([&] { doc.Save(); }), 0.3, "s");

        CLXFilter filter;
        filter.SetKeyword("number 4242");
        doc.SetFilter(filter);
        int matches = 0;
        double walk = Timed([&] {
            CLXCard card;
            int index = 0;
            // Each search resumes one past the last match's index and stops at the first nonzero
            // return. The body therefore counts every matching card exactly once.
            for (int start = 0; doc.FindNextMatch(start, card, index) == 0; start = index + 1)
                ++matches;
        });
        Report("FindNextMatch walk, one keyword", walk * 1000, 50, "ms");
        std::printf("  (%d matching cards)\n", matches);

        // The first lookup builds the identity and stored-path indexes; later adds reuse them.
        const std::string one = WriteEdition(root / "one.lx", cards + 1);
        // The edition is numbered cards + 1, above every synthetic card's number.
        Report("adding one title (identity check and save)",
               Timed([&] { doc.AddTitleFromFile(one, true); }), 0.4, "s");
        const std::string two = WriteEdition(root / "two.lx", cards + 2);
        Report("adding another title (indexes already built)",
               Timed([&] { doc.AddTitleFromFile(two, true); }), 0.4, "s");

        const fs::path folder = root / "import";
        fs::create_directories(folder);
        // Editions are numbered 0 to 999, and their urls use the "imported" prefix rather than the
        // synthetic cards' "title" prefix.
        for (int i = 0; i < 1000; ++i) WriteEdition(folder / ("e" + std::to_string(i) + ".lx"), i);
        // The folder import and the save that follows are timed together, as one figure.
        Report("importing a folder of 1,000 editions (and save)", Timed([&] {
                   doc.ImportDirectory(folder.string(), false);
                   doc.Save();
               }),
               5, "s");
        std::printf("library now holds %d cards\n", doc.GetCardCount());

        // The window's way: the matching cards at once, from the search index, as a keyword is
        // typed a character at a time.
        Report("search index made ready", Timed([&] { doc.PrepareSearch(); }) * 1000, 100, "ms");
        // Every prefix of the keyword is tried, from "n" up to all 11 characters, and each prefix
        // is timed on its own.
        const std::string typed = "number 4242";
        double slowest = 0, slowestProcessor = 0, total = 0, totalProcessor = 0;
        for (size_t length = 1; length <= typed.size(); ++length) {
            filter.SetKeyword(typed.substr(0, length));
            doc.SetFilter(filter);
            const double seconds = Timed([&] { doc.MatchingCards(); });
            if (seconds > slowest) {
                slowest = seconds;
                slowestProcessor = lastProcessorSeconds;
            }
            total += seconds;
            totalProcessor += lastProcessorSeconds;
        }
        // The global is overwritten so that the next Report prints the mean processor time. The
        // slowest prefix's own processor time is restored before its row.
        lastProcessorSeconds = totalProcessor / double(typed.size());
        Report("matching cards, a keyword typed (mean)", total / double(typed.size()) * 1000, 5,
               "ms");
        lastProcessorSeconds = slowestProcessor;
        Report("matching cards, a keyword typed (slowest)", slowest * 1000, 16, "ms");
    }

    // lumoctl on the library as it is now; "library categories" opens it and prints little, so its
    // peak is that of the open library.
    // Once the bench's own document has let the library go.
    const std::string settingsPath = (root / "lumoctl.ini").string();
    {
        // Points lumoctl at the same library file and book folder under root. The block ends the
        // store before any lumoctl run starts.
        CLXSettingsStore lumoctlSettings(settingsPath);
        lumoctlSettings.WriteString(root.string(), "Data Locations", "LibraryDir");
        lumoctlSettings.WriteString("library.lxl", "Data Locations", "LibraryFile");
        lumoctlSettings.WriteString(bookDir.string(), "Data Locations", "BookDir");
    }
    // The peak memory of this run becomes the baseline; list and search are each allowed twice it.
    const CommandFigures open = MedianOfThree(settingsPath, {"library", "categories"});
    std::printf("%-48s %9.3f s   processor %.3f s, peak memory %.1f MB\n",
                "lumoctl library categories (the open library)", open.seconds,
                open.processorSeconds, open.peakMegabytes);
    ReportCommand("lumoctl library list --json",
                  MedianOfThree(settingsPath, {"library", "list", "--json"}), 0.5,
                  2 * open.peakMegabytes);
    ReportCommand("lumoctl library search --keyword 4242",
                  MedianOfThree(settingsPath, {"library", "search", "--keyword", "4242"}), 0.2,
                  2 * open.peakMegabytes);

    std::error_code error;
    // The error_code overload keeps a failed cleanup from throwing. The exit status is 0 whatever
    // the figures; the verdicts appear only in the printed rows.
    fs::remove_all(root, error);
    return 0;
}
