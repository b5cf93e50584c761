// A novel-length EPUB (about 200,000 words in 60 chapters, with footnotes and now and then a word
// in another script) made with pandoc from generated text. Prints how long the builder takes to
// make an edition of it and its peak memory beside the book's uncompressed size, how long
// `pandoc book.epub -t html` takes on the same book, and how long a batch of 100 such books takes
// through the library, on every processor, with its progress.
#include <sys/wait.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "library/EditionInterfaces.h"
#include "library/LXLibraryDoc.h"
#include "library/SettingsStore.h"
#include "lumowriter/MakeLumoEBook.h"
#include "testing/TempFolder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Sizes of the generated novel and of the batch. kWords / kChapters is integer division, so each
// chapter aims at 3333 words.
constexpr int kWords = 200000;
constexpr int kChapters = 60;
constexpr int kBatch = 100;
// Targets that Report checks. The median build must stay under 150 ms and peak memory under five
// times the book's unpacked size. pandoc must take at least ten times as long as the build, and
// the whole batch must finish in under 15 s.
constexpr double kBuildTargetSeconds = 0.150;
constexpr double kMemoryTargetRatio = 5.0;
constexpr double kPandocTargetRatio = 10.0;
constexpr double kBatchTargetSeconds = 15.0;

// Converts a steady_clock interval to fractional seconds for the timings and for the ratios made
// from them.
double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Generated prose: sentences of common words, paragraphs of sentences, a footnote now and then.
std::string NovelMarkdown() {
    // Accented, Greek and Cyrillic words, a ligature, a dash and a curly-quoted word sit beside
    // plain English ones, so the text holds multibyte UTF-8 characters.
    static const char* const words[] = {
        "the",   "road",  "was",    "long",   "and",   "dusty", "they",   "walked", "under",
        "a",     "pale",  "sky",    "toward", "river", "where", "old",    "bridge", "stood",
        "quiet", "over",  "water",  "that",   "ran",   "cold",  "from",   "hills",  "beyond",
        "every", "night", "stars",  "came",   "out",   "one",   "by",     "while",  "wind",
        "spoke", "of",    "places", "no",     "map",   "had",   "ever",   "shown",  "café",
        "naïve", "rôle",  "Ελλάδα", "Москва", "ﬁnal",  "—",     "“well”", "she",    "said"};
    // The fixed seed makes every run produce the same text, so timings compare across runs.
    std::mt19937 random(26);
    std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
    std::uniform_int_distribution<int> sentenceLength(6, 22);
    std::string text =
        "---\ntitle: The Long Bench\nauthor: Gene Rated\n"
        "identifier:\n- scheme: ISBN-13\n  text: 978-0-306-40615-7\n---\n\n";
    const int perChapter = kWords / kChapters;
    int notes = 0;
    for (int chapter = 1; chapter <= kChapters; ++chapter) {
        text += "# Chapter " + std::to_string(chapter) + "\n\n";
        // A chapter closes at the first paragraph end at or past perChapter words. Sentences run 6
        // to 22 words, so a chapter can overshoot by up to 21 words and the novel ends slightly
        // above kWords.
        for (int written = 0; written < perChapter;) {
            for (int sentence = 0; sentence < 6 && written < perChapter; ++sentence) {
                const int length = sentenceLength(random);
                for (int w = 0; w < length; ++w) {
                    std::string word = words[pick(random)];
                    // Only the first byte is upper-cased, which capitalizes a sentence's first
                    // word when that word starts with an ASCII letter.
                    if (w == 0) word[0] = static_cast<char>(std::toupper(word[0]));
                    text += (w ? " " : "") + word;
                }
                written += length;
                text += ". ";
            }
            // A footnote reference follows a paragraph when the chapter's running word count is a
            // multiple of 7. notes numbers references across the whole book, so each reference
            // gets exactly one definition after the last chapter.
            if (written % 7 == 0) text += "[^n" + std::to_string(++notes) + "]";
            text += "\n\n";
        }
    }
    for (int note = 1; note <= notes; ++note)
        text += "[^n" + std::to_string(note) + "]: A note about the road, number " +
                std::to_string(note) + ".\n";
    return text;
}

// Runs a command with stdout discarded and returns its exit status, or -1 when it did not exit
// normally, for example when killed by a signal.
int Run(const std::vector<std::string>& arguments) {
    // Flushing before fork keeps buffered output from being written twice, once by each process.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        // The child's copy of arguments stays alive until exec replaces the process, so these
        // pointers remain valid. execvp needs the null pointer that ends argv.
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // 126 marks a failed redirect and 127 a command that could not be started. Both reach the
        // parent as non-zero statuses, which main treats as failure for the first pandoc run.
        if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sums the uncompressed sizes of all entries in the zip. An archive that cannot be opened gives 0,
// and an entry whose stat fails adds nothing.
std::uint64_t UncompressedSize(const std::string& path) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip) return 0;
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) == 0) total += stat.size;
    }
    // zip_discard closes the read-only archive without writing anything back.
    zip_discard(zip);
    return total;
}

// The process's resident and peak resident memory, in bytes.
std::uint64_t StatusValue(const char* name) {
    // Returns the kB figure on the first status line that begins with name, converted to bytes.
    // For example, "VmHWM:  81920 kB" gives 83,886,080: stoull skips the blanks and stops at "
    // kB". Returns 0 when no line matches.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0)
            return std::stoull(line.substr(std::string(name).size())) * 1024;
    return 0;
}
// Writing 5 to clear_refs resets the kernel's peak resident size, so a later VmHWM reading covers
// only what follows.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Makes an edition of the EPUB at source as bench.lx in folder, the file main later measures. The
// result is compared with LUMOEBOOK_OK.
int Build(const std::string& source, const std::string& folder) {
    return MakeLumoEBook(source.c_str(), nullptr, nullptr, nullptr, "bench.lx", "", "", "bench",
                         "guid-BENCH", folder.c_str(), "", nullptr, "", 0, 0, nullptr, nullptr,
                         nullptr, nullptr);
}

// Library UI for the batch: it prints messages to stderr, answers no to every question and ignores
// view updates.
class QuietUi : public ILXLibraryUI {
public:
    void ShowMessage(const std::string&, const std::string& text, Icon) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    void UpdateAllViews(int, const CLXCard*) override {}
};

class PrintedProgress : public IEditionProgress {
public:
    // Prints each position divisible by 10 plus the last one, and skips repeated positions. shown_
    // starts at -1 so position 0 also prints; with range 100, lines appear for 0, 10, ..., 100.
    void ShowPosition(int range, int position) override {
        if (position == shown_) return;
        shown_ = position;
        if (position % 10 != 0 && position != range) return;
        std::printf("  batch: %d of %d books\n", position, range);
        std::fflush(stdout);
    }
    void ShowBusy(int) override {}
    void SetText(const std::string&) override {}
    void SetStatusText(const std::string&) override {}

private:
    int shown_ = -1;
};

class BenchEditionUi : public ILXEditionUI {
public:
    // Accepts every edition's choices unchanged and declines credential requests, so the batch
    // never waits for input. Each build gets a fresh PrintedProgress.
    bool EditEdition(EditionChoices&) override { return true; }
    std::unique_ptr<IEditionProgress> OpenBuildProgress() override {
        return std::make_unique<PrintedProgress>();
    }
    bool AskCredentials(const std::string&, std::string&, std::string&) override { return false; }
};

// Prints one result row and returns whether it met its target. When below is true the value must
// be under target, otherwise at least target; a pandoc ratio of 12.0 against 10 with below false
// is met.
bool Report(const char* what, double value, const char* unit, double target, bool below) {
    const bool met = below ? value < target : value >= target;
    std::printf("%-44s %10.3f %-4s target %s %.3f  %s\n", what, value, unit,
                below ? "<" : ">=", target, met ? "met" : "MISSED");
    return met;
}

}  // namespace

int main() {
    lumotest::TempFolder folder;
    const std::string markdown = (folder.Path() / "novel.md").string();
    const std::string book = (folder.Path() / "novel.epub").string();
    std::ofstream(markdown) << NovelMarkdown();
    // pandoc turns the Markdown into an EPUB 3 with one chapter file per level-one heading. Any
    // non-zero status, including 127 when pandoc is missing, stops the bench.
    if (Run({"pandoc", markdown, "-t", "epub3", "--epub-chapter-level=1", "-o", book}) != 0) {
        std::fprintf(stderr, "pandoc could not make the book (is it installed?)\n");
        return 1;
    }
    const std::uint64_t uncompressed = UncompressedSize(book);
    std::printf("book: %d words, %d chapters, %.2f MB packed, %.2f MB unpacked\n", kWords,
                kChapters, static_cast<double>(fs::file_size(book)) / 1e6,
                static_cast<double>(uncompressed) / 1e6);

    const std::string source = "file://" + book;
    const std::string out = folder.Path().string();
    // The builder's own reason is printed when this first build fails.
    if (Build(source, out) != LUMOEBOOK_OK) {  // the first build loads what later ones reuse
        std::fprintf(stderr, "the build failed: %s\n", LumoEBookLastOutcome()->reason);
        return 1;
    }
    std::vector<double> times;
    std::uint64_t peak = 0;
    // Seven timed builds follow the warm-up, and the peak is reset before each so every run's
    // VmHWM is its own.
    for (int run = 0; run < 7; ++run) {
        const std::uint64_t before = StatusValue("VmRSS:");
        ResetPeakMemory();
        const auto start = Clock::now();
        Build(source, out);
        times.push_back(Seconds(Clock::now() - start));
        // Growth is the new high-water mark minus the resident size before the build, and the
        // largest of the seven is kept. The min stops the unsigned subtraction from wrapping if
        // the mark reads lower; 180 MB peak over 60 MB before gives 120 MB.
        peak = std::max(peak, StatusValue("VmHWM:") - std::min(before, StatusValue("VmHWM:")));
    }
    std::sort(times.begin(), times.end());
    // With seven sorted times the median is times[3], so a single slow run does not move the
    // result.
    const double build = times[times.size() / 2];
    std::printf("edition: %.2f MB, %ld characters transliterated\n",
                static_cast<double>(fs::file_size(folder.Path() / "bench.lx")) / 1e6,
                LumoEBookLastOutcome()->changedCharacters);

    const auto pandocStart = Clock::now();
    // pandoc's HTML conversion of the same book is timed once, with its output discarded by Run.
    Run({"pandoc", book, "-t", "html"});
    const double pandoc = Seconds(Clock::now() - pandocStart);

    bool met = Report("edition of the novel (median of 7)", build * 1000, "ms",
                      kBuildTargetSeconds * 1000, true);
    met &= Report("peak memory / unpacked size",
                  static_cast<double>(peak) / static_cast<double>(uncompressed), "x",
                  kMemoryTargetRatio, true);
    std::printf("%-44s %10.3f s\n", "pandoc book.epub -t html", pandoc);
    met &= Report("pandoc time / edition time", pandoc / build, "x", kPandocTargetRatio, false);

    // The batch: the library's own, as a drop of 100 books on the window makes it.
    const fs::path library = folder.Path() / "lib";
    // Every book is a copy of the one EPUB under its own name, so the library sees 100 separate
    // sources.
    fs::create_directories(library / "Books");
    std::vector<std::string> books;
    for (int i = 0; i < kBatch; ++i) {
        books.push_back((folder.Path() / ("book" + std::to_string(i) + ".epub")).string());
        fs::copy_file(book, books.back());
    }
    // The settings point the book and self-publishing folders inside the temporary folder before
    // the library document is made and opened.
    CLXSettingsStore settings((folder.Path() / "settings.ini").string());
    settings.WriteString((library / "Books").string(), "Data Locations", "BookDir");
    settings.WriteString((library / "SelfPublishing").string(), "Data Locations",
                         "SelfPublishingDir");
    QuietUi ui;
    BenchEditionUi editionUi;
    CLXLibraryDoc doc(settings, ui);
    // The library builds each edition through the same converter that Build calls directly, with
    // BenchEditionUi answering its questions.
    doc.SetEditionConverter(MakeLumoEBook, StopLumoEdition, LumoEBookLastOutcome,
                            DescribeLumoEBookSource);
    doc.SetEditionUI(&editionUi, "bench");
    if (!doc.OnOpenDocument((library / "library.lxl").string())) return 1;
    const auto batchStart = Clock::now();
    const std::vector<EditionResult> results = doc.MakeEditions(books);
    const double batch = Seconds(Clock::now() - batchStart);
    // Only results marked added count. The exit status needs all 100 added as well as every Report
    // target met.
    const auto added = std::count_if(results.begin(), results.end(),
                                     [](const EditionResult& r) { return r.added; });
    std::printf("batch: %ld of %d books added on %u processors\n", static_cast<long>(added), kBatch,
                std::thread::hardware_concurrency());
    met &= Report("batch of 100 books", batch, "s", kBatchTargetSeconds, true);
    doc.OnCloseDocument();
    return met && added == kBatch ? 0 : 1;
}
