// Times the window on a large library, each figure against its target: start-up to a filled,
// visible window, a keystroke in the keyword search until the list is repainted, a sort by a
// column, a change of category in the tree until the list is repainted, and the peak memory of the
// window's process. Runs offscreen unless QT_QPA_PLATFORM says otherwise.
// Run: lumoshelf_ui_bench [cards]; without a number, a library of 10,000 and one of 100,000 cards,
// each in a process of its own, so that each peak memory is its own.
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "library/FileUtil.h"
#include "library/LibraryFile.h"
#include "library/SettingsPaths.h"
#include "library/SettingsStore.h"
#include "library/StartupSettings.h"
#include "ui/CategoryTree.h"
#include "ui/LibListView.h"
#include "ui/MainWindow.h"
#include "ui/ProgramSession.h"
#include "ui/SearchPanel.h"
#include "ui/TitleListModel.h"
#include "widgets/PrintedPrompts.h"
#include "widgets/TextConversion.h"
#include "widgets/UserPrompts.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kStartupTarget = 250;
constexpr double kKeystrokeMedianTarget = 16;
constexpr double kKeystrokeSlowestTarget = 33;
constexpr double kSortTarget = 50;
constexpr double kCategoryTarget = 16;

double ProcessorMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The wall time of a piece of work and the processor time that the process spent meanwhile: on a
// machine shared with other programs the wall time also counts the time they held the processor.
struct Span {
    double wall = 0;
    double processor = 0;
};

class Stopwatch {
public:
    Span elapsed() const {
        return {std::chrono::duration<double, std::milli>(Clock::now() - wall_).count(),
                ProcessorMilliseconds() - processor_};
    }

private:
    Clock::time_point wall_ = Clock::now();
    double processor_ = ProcessorMilliseconds();
};

void Report(const char* what, Span value, double limit) {
    std::printf("%-48s %9.1f ms (target < %g ms) %-4s  processor %.1f ms\n", what, value.wall,
                limit, value.wall < limit ? "ok" : "OVER", value.processor);
}

long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

void AddBuiltInCategory(CLXCategoryList& list, unsigned nameId, const char* id) {
    CLXCategory category;
    category.InitCategory(std::nullopt, nameId, std::string(id), true);
    CLXCategoryListNode* node = nullptr;
    AddCategory(list, category, node);
}

void WriteLibrary(const fs::path& libraryPath, const fs::path& bookDir, int cards) {
    LibraryContents contents;
    AddBuiltInCategory(contents.categories, 358, kAllCategoryId);
    AddBuiltInCategory(contents.categories, 359, kUnfiledCategoryId);
    AddBuiltInCategory(contents.categories, 360, kNewCategoryId);
    std::vector<std::string> genreIds;
    for (int g = 0; g < 30; ++g) {
        CLXCategoryListNode* node = nullptr;
        FindOrCreateByName(contents.categories, "Genre " + std::to_string(g), node);
        genreIds.push_back(node->category.id);
    }
    const char* words[] = {"River", "Garden", "Winter", "Letters", "Harbour", "Silent", "Map"};
    for (int i = 0; i < cards; ++i) {
        CLXCard card;
        const std::string n = std::to_string(i);
        card.title = std::string(words[i % 7]) + " " + words[(i / 7) % 7] + " Volume " + n;
        card.author = "Author " + std::to_string(i % 900);
        card.username = "owner" + std::to_string(i % 40);
        card.url = "ebook:title-" + n;
        card.pubName = "Publisher " + std::to_string(i % 120);
        card.genre = "Genre " + std::to_string(i % 30);
        card.storedPath = (bookDir / card.username / ("title-" + n + ".lx")).string();
        card.fileSize = 50000 + static_cast<std::uint32_t>(i * 37 % 900000);
        card.type = CARD_EDITION;
        card.onReader = i % 9 == 0;
        card.categories = {genreIds[static_cast<size_t>(i % 30)], kNewCategoryId};
        contents.cards.push_back(std::move(card));
    }
    lumo::WriteFileAtomically(libraryPath.string(), StoreLibrary(contents));
}

// The median wall time, and the median processor time on its own.
Span Median(const std::vector<Span>& spans) {
    std::vector<double> walls, processors;
    for (const Span& span : spans) {
        walls.push_back(span.wall);
        processors.push_back(span.processor);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(processors.begin(), processors.end());
    return {walls[walls.size() / 2], processors[processors.size() / 2]};
}

Span Slowest(const std::vector<Span>& spans) {
    return *std::max_element(spans.begin(), spans.end(),
                             [](const Span& a, const Span& b) { return a.wall < b.wall; });
}

// From the change to the list repainted with its outcome.
template <typename Change>
Span TimedUntilRepainted(MainWindow& window, Change&& change) {
    const Stopwatch stopwatch;
    change();
    QApplication::processEvents();
    window.listView().viewport()->repaint();
    return stopwatch.elapsed();
}

int RunWindow(int argc, char** argv, int cards) {
    std::string pattern = (fs::temp_directory_path() / "ui-bench-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    const fs::path libraryDir = root / "lib";
    fs::create_directories(libraryDir / "Books");
    CLXSettingsStore settings((root / "settings.ini").string());
    settings.WriteString(libraryDir.string(), "Data Locations", "LibraryDir");
    settings.WriteString("library.lxl", "Data Locations", "LibraryFile");
    settings.WriteString((libraryDir / "Books").string(), "Data Locations", "BookDir");
    settings.WriteString("COM1", "DataComm", "ComPort");
    // As on any start but the first, the defaults are there already.
    WriteInstallDefaults(settings);
    WriteStartupDefaults(settings);
    // A layout of its own: the user's last sort column would change what the start-up sorts by.
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString((root / "state").string()));
    WriteLibrary(libraryDir / "library.lxl", libraryDir / "Books", cards);
    std::printf("library of %d cards, %.1f MB\n", cards,
                double(fs::file_size(libraryDir / "library.lxl")) / 1e6);

    // From the application object on, as a start of the program would go.
    const Stopwatch startup;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PrintedPrompts prompts;
    auto session = std::make_unique<ProgramSession>(prompts);
    ProgramSession::Options options;
    options.settingsPath = toQString(settings.Path());
    if (session->start(options) != ProgramSession::Outcome::Running) return 1;
    MainWindow& window = *session->window();
    QApplication::processEvents();
    window.grab();
    const Span startupTime = startup.elapsed();
    const int shown = window.listView().titleModel().rowCount();

    // Typing, then taking the last characters back.
    std::vector<Span> keystrokes;
    const QString typed = QStringLiteral("garden winter 12");
    QLineEdit* keywords = window.findChild<SearchPanel*>("searchPanel")->keywordEdit();
    std::vector<QString> texts;
    for (int length = 1; length <= typed.size(); ++length) texts.push_back(typed.left(length));
    for (int length = typed.size() - 1; length >= typed.size() - 4; --length)
        texts.push_back(typed.left(length));
    int matching = 0;
    for (const QString& text : texts) {
        keystrokes.push_back(TimedUntilRepainted(window, [&] { keywords->setText(text); }));
        if (text == typed) matching = window.listView().titleModel().rowCount();
    }
    keywords->clear();
    QApplication::processEvents();

    // Each column's first sort, then the author column both ways.
    std::vector<Span> sorts;
    for (const int column :
         {TitleListModel::AuthorColumn, TitleListModel::AuthorColumn, TitleListModel::SizeColumn,
          TitleListModel::OwnerColumn, TitleListModel::TitleColumn, TitleListModel::AuthorColumn})
        sorts.push_back(TimedUntilRepainted(
            window, [&] { emit window.listView().header()->sectionClicked(column); }));

    // Through some genres, "<New>" and back to "<All>".
    std::vector<Span> categories;
    auto* tree = window.findChild<CategoryTree*>("categoryTree");
    for (const int item : {3, 4, 5, 10, 20, 2, 6, 0})
        categories.push_back(
            TimedUntilRepainted(window, [&] { tree->setCurrentItem(tree->topLevelItem(item)); }));

    std::printf("rows shown at start: %d; rows matching \"%s\": %d\n", shown, qPrintable(typed),
                matching);
    Report("start-up to a filled, visible window", startupTime, kStartupTarget);
    Report("keystroke in the keyword search (median)", Median(keystrokes), kKeystrokeMedianTarget);
    Report("keystroke in the keyword search (slowest)", Slowest(keystrokes),
           kKeystrokeSlowestTarget);
    Report("sort by a column (median)", Median(sorts), kSortTarget);
    Report("sort by a column (slowest)", Slowest(sorts), kSortTarget);
    Report("change of category in the tree (median)", Median(categories), kCategoryTarget);
    Report("change of category in the tree (slowest)", Slowest(categories), kCategoryTarget);
    std::printf("%-48s %9.1f MB\n", "peak memory of the window's process",
                double(PeakResidentKiB()) / 1024);

    window.close();
    // The library is saved as the session ends, into the folder that is removed next.
    session.reset();
    std::error_code error;
    fs::remove_all(root, error);
    return 0;
}

// This program again, for one size of library.
int RunChild(const char* cards) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/proc/self/exe", "lumoshelf_ui_bench", cards, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return RunWindow(argc, argv, std::atoi(argv[1]));
    int failed = 0;
    for (const char* cards : {"10000", "100000"}) failed |= RunChild(cards);
    return failed;
}
