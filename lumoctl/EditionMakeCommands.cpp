// lumoctl edition make: builds editions from HTML or text documents and EPUB books and adds them
// to the library, as the program does with documents named on its command line or dropped on it.
#include <filesystem>
#include <iostream>
#include <memory>

#include "library/EditionInterfaces.h"
#include "library/EditionJob.h"
#include "library/StartupSettings.h"
#include "library/Translation.h"
#include "lumoctl/CommandRegistry.h"
#include "lumoctl/CredentialOptions.h"
#include "lumoctl/OpenLibrary.h"
#include "lumowriter/MakeLumoEBook.h"

namespace lumoctl {

using lumo::Fill;
using lumo::Tr;
using lumo::TrN;
namespace {

// Settings of one "edition make" run. CLI11 fills them through the shared pointer made in
// AddEditionMakeCommand, and they are read only when the callback runs. sources always has at
// least one entry, because SOURCE is required. flags is a job-file flag string that is used only
// when there is a single source.
struct MakeOptions {
    std::vector<std::string> sources;
    std::string flags;
    CredentialOptions credentials;
    EditionChoices choices;
    bool quiet = false;
};

// Progress as lines on the error stream.
class ConsoleProgress : public IEditionProgress {
public:
    // Prints one line per position report, position first and range second: range 12 and position
    // 3 print "page 3 of 12".
    void ShowPosition(int range, int position) override {
        std::cerr << Fill(Tr("page %1 of %2"), {std::to_string(position), std::to_string(range)})
                  << '\n';
    }
    // Busy and status reports have no use on the console and are dropped.
    void ShowBusy(int) override {}
    // The same text reported several times in a row is printed only once; lastText_ holds the text
    // last seen for that comparison.
    void SetText(const std::string& text) override {
        if (text != lastText_) std::cerr << text << '\n';
        lastText_ = text;
    }
    void SetStatusText(const std::string&) override {}

private:
    std::string lastText_;
};

// No dialogs: the options are the choices, and the credentials are given once.
class ConsoleEditionUI : public ILXEditionUI {
public:
    // Holds only a reference to the options, so they must outlive this object; BuildEdition keeps
    // both on its stack for the whole build.
    explicit ConsoleEditionUI(const MakeOptions& options) : options_(options) {}
    // Accepts the choices unchanged and returns true, as a confirmed dialog would.
    bool EditEdition(EditionChoices&) override { return true; }
    std::unique_ptr<IEditionProgress> OpenBuildProgress() override {
        // With --quiet no progress object is handed out, so no progress lines are printed.
        if (options_.quiet) return nullptr;
        return std::make_unique<ConsoleProgress>();
    }
    // The first call answers from the --user and --password-stdin values. A second call means the
    // server refused those, so it says so and returns false instead of sending the same ones
    // again.
    bool AskCredentials(const std::string& url, std::string& user, std::string& password) override {
        if (asked_) {
            std::cerr << Fill(Tr("%1 asks for credentials again; the ones given were refused"),
                              {url})
                      << '\n';
            return false;
        }
        asked_ = true;
        return AnswerFromOptions(options_.credentials, url, "--user", "--password-stdin", user,
                                 password);
    }

private:
    const MakeOptions& options_;
    // Set once the command-line credentials have been handed out; it stays set for the rest of the
    // run.
    bool asked_ = false;
};

// Many documents at once: each keeps its own title and author, and one that fails does not stop
// the others.
void BuildEditions(OpenLibrary& open, const MakeOptions& options) {
    // Title, author, links and flags describe a single job, so with several sources they are
    // refused before any edition is made.
    if (!options.choices.title.empty() || !options.choices.author.empty() ||
        !options.flags.empty() || options.choices.links)
        throw CommandFailure{Tr("--title, --author, --links and --flags go with one source only")};
    // Every source is built in this one call. Each result names its source and says whether it was
    // added or why not, and results.size() serves as the count of documents.
    const std::vector<EditionResult> results = open.doc.MakeEditions(options.sources, false);
    // The library is saved before any result is reported, so titles that were added are kept even
    // when others failed.
    open.SaveOrFail();
    size_t failed = 0;
    for (const EditionResult& result : results) {
        if (result.added) {
            std::cout << Fill(Tr("added: %1"), {result.source}) << '\n';
        } else {
            std::cerr << Fill(Tr("%1: %2"), {result.source, result.reason}) << '\n';
            ++failed;
        }
    }
    // The command fails only after every line has been printed. For example, one failure among
    // three sources gives "1 of 3 documents could not be made into editions".
    if (failed > 0)
        throw CommandFailure{
            Fill(TrN("%1 of %2 document could not be made into an edition",
                     "%1 of %2 documents could not be made into editions", results.size()),
                 {std::to_string(failed), std::to_string(results.size())})};
}

// Opens the library for writing, installs the console UI and sends several sources to
// BuildEditions; a single source becomes one EditionJob here.
void BuildEdition(const GlobalOptions& global, const MakeOptions& options) {
    OpenLibrary open(global, true);
    WriteStartupDefaults(open.settings);
    ConsoleEditionUI editionUi(options);
    // The document keeps a pointer to editionUi, which lives in this frame until both paths below
    // have returned.
    open.doc.SetEditionUI(&editionUi, ProductVersion());
    if (options.sources.size() > 1) return BuildEditions(open, options);

    EditionJob job;
    job.choices = options.choices;
    // The flags are applied to the job after the option choices have been copied into it.
    ApplyEditionFlags(options.flags, job);
    // An error from current_path is not checked; in that case the error_code overload returns an
    // empty path as the base.
    std::error_code error;
    job.choices.source =
        EditionSourceUrl(options.sources.front(), std::filesystem::current_path(error));
    // Success needs exactly one edition made and no failure counted by the library's UI during the
    // build.
    if (open.doc.MakeEdition(job, true) != 1 || open.ui.failures > 0)
        throw CommandFailure{Tr("no title was added")};
}

// CLI11 binds the options to storage inside the shared MakeOptions, and the callback captures that
// pointer, so the storage stays alive after this function returns.
void AddEditionMakeCommand(CLI::App& app, const GlobalOptions& global) {
    CLI::App& edition = FindOrAddGroup(app, "edition", "Edition files (.lx): read and make them");
    auto options = std::make_shared<MakeOptions>();
    auto* make = edition.add_subcommand(
        "make",
        "Build editions from HTML or text documents or EPUB books and add them to the library");
    make->add_option("SOURCE", options->sources,
                     "Local file (HTML, XHTML, text or EPUB), file:// URL, or http:// or https:// "
                     "URL; several are built at once, each with its own title and author")
        ->required();
    make->add_option("--title", options->choices.title,
                     "Title (else the page's or the book's own title)");
    make->add_option("--author", options->choices.author, "Author (else the book's own)");
    make->add_flag("--links", options->choices.links, "Follow links to further pages");
    // CLI11 rejects a depth outside 0 to 99 while parsing.
    make->add_option("--levels", options->choices.levels, "How many links deep to follow")
        ->check(CLI::Range(0, 99));
    make->add_option("--sub-expression", options->choices.subExpression,
                     "Follow only links whose address matches this regular expression");
    make->add_flag("--images", options->choices.images, "Images wanted");
    make->add_option("--flags", options->flags,
                     "Job file flags: images, noimages, noimagetext, links, nolinks, td, notd");
    AddServerCredentialOptions(*make, options->credentials);
    make->add_flag("--quiet", options->quiet, "No progress lines");
    // global is captured by reference and must outlive parsing. The passwords are read from
    // standard input before the build so that AskCredentials can answer.
    make->callback([&global, options] {
        ReadPasswordsFromStdin(options->credentials);
        BuildEdition(global, *options);
    });
}

// The namespace-scope object registers the command when the program starts.
const CommandRegistration registration(AddEditionMakeCommand);

}  // namespace
}  // namespace lumoctl
