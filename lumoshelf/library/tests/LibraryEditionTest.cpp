/*
 * Tests how the library document turns a source page into a stored title, with a scripted or real
 * converter in place of the build step. ScriptedConverter records each call in the shared `calls`
 * list and hands control to the swappable `converterAction`; SetUp clears both, so each test
 * starts with no calls and a converter that writes a readable edition. ScriptedEditionUI stands in
 * for the dialog, the progress window and the credential prompt, and logs what reaches them. The
 * work folder counter starts at 41, so each test's first output is named sp-00041.lx. A build that
 * yields a readable edition moves the counter to 42.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>

#include "LibraryFixture.h"
#include "library/EditionInterfaces.h"
#include "library/StringTable.h"
#include "testing/ChildProcess.h"
#include "testing/TinyHttpServer.h"

namespace {

namespace fs = std::filesystem;

// The converter as the tests script it: what it was called with, and what it does.
struct ConverterCall {
    // Holds the arguments of one converter call as owned strings, so they can be checked after the
    // raw pointers are gone.
    std::string source, name, author, title, generator, identifier, folder, proxy, subExpression;
    std::vector<std::string> extensions;
    unsigned options = 0;
    int levels = 0;
    // True only when the converter got null for all three of its unnamed pointer arguments.
    bool reservedNull = false;
};
std::vector<ConverterCall> calls;
std::function<int(const ConverterCall&, LumoEBookProgressCallback, LumoEBookStatusCallback,
                  LumoEBookCredentialPrompt, void*)>
    converterAction;

// Matches the converter's C signature so that the document can call it as if it were the real
// converter.
int ScriptedConverter(const char* source, const void* r1, const void* r2, const void* r3,
                      const char* name, const char* author, const char* title,
                      const char* generator, const char* identifier, const char* folder,
                      const char* proxy, const char* const* extensions, const char* subExpression,
                      unsigned options, int levels, LumoEBookProgressCallback progress,
                      LumoEBookStatusCallback status, LumoEBookCredentialPrompt credentials,
                      void* context) {
    // Builds every string member from a C string, so each of these pointers must be non-null for
    // the copy to succeed.
    ConverterCall call{source, name,          author, title,   generator, identifier,       folder,
                       proxy,  subExpression, {},     options, levels,    !r1 && !r2 && !r3};
    // The extension list ends at its first null entry; the array pointer itself is read without a
    // check.
    for (const char* const* e = extensions; *e; ++e) call.extensions.emplace_back(*e);
    // Records the call before running the action, so a call is counted even when the action fails
    // or starts a nested build.
    calls.push_back(call);
    return converterAction(call, progress, status, credentials, context);
}

// Writes an edition where the real converter would.
int WritesEdition(const ConverterCall& call, LumoEBookProgressCallback, LumoEBookStatusCallback,
                  LumoEBookCredentialPrompt, void*) {
    // Names the card fields after the call's title and author, and builds the URL from the
    // identifier, so tests can match the added card to the call.
    MakeEdition(
        (fs::path(call.folder) / call.name).string(),
        {{"Title", call.title}, {"Author", call.author}, {"url", "ebook:" + call.identifier}});
    return LUMOEBOOK_OK;
}

// Logs "open" when it is built and "close" when it is destroyed, so a log shows where each build's
// progress window began and ended.
class RecordingProgress : public IEditionProgress {
public:
    explicit RecordingProgress(std::vector<std::string>& log, bool stop = false)
        : log_(log), stop_(stop) {
        log_.push_back("open");
    }
    ~RecordingProgress() override { log_.push_back("close"); }
    void ShowPosition(int range, int position) override {
        log_.push_back("pos " + std::to_string(position) + "/" + std::to_string(range));
    }
    void ShowBusy(int counter) override { log_.push_back("busy " + std::to_string(counter)); }
    void SetText(const std::string& text) override { log_.push_back("text " + text); }
    void SetStatusText(const std::string& text) override { log_.push_back("status " + text); }
    // Answers with the flag fixed at construction, so a stop applies from the first callback of
    // the build that window belongs to.
    bool StopRequested() const override { return stop_; }

private:
    std::vector<std::string>& log_;
    bool stop_;
};

class ScriptedEditionUI : public ILXEditionUI {
public:
    // Records the choices before they are edited, so `shown` holds what the document offered
    // rather than what was confirmed.
    bool EditEdition(EditionChoices& choices) override {
        shown.push_back(choices);
        if (!confirm) return false;
        if (edit) edit(choices);
        return true;
    }
    std::unique_ptr<IEditionProgress> OpenBuildProgress() override {
        // Makes a new window for each build, which takes the stop setting that is current when the
        // build starts.
        return std::make_unique<RecordingProgress>(progressLog, stopEveryBuild);
    }
    bool AskCredentials(const std::string& url, std::string& user, std::string& password) override {
        // Logs the URL even when the prompt is cancelled, so the log shows that a prompt was asked
        // for.
        progressLog.push_back("credentials " + url);
        if (cancelCredentials) return false;
        user = "reader";
        password = "secret";
        return true;
    }
    bool confirm = true;
    bool stopEveryBuild = false;
    bool cancelCredentials = false;
    std::function<void(EditionChoices&)> edit;
    std::vector<EditionChoices> shown;
    std::vector<std::string> progressLog;
};

class EditionBuildTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        calls.clear();
        converterAction = WritesEdition;
        // Points the work folder at lib/SelfPublishing and sets the counter, which together give
        // the expected output name.
        settings.WriteString(folder / "lib/SelfPublishing", "Data Locations", "SelfPublishingDir");
        settings.WriteNumber(41, "SelfPublishing", "Counter");
        ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
        doc.SetEditionConverter(ScriptedConverter);
        // The version given here reaches the converter as the suffix of its generator string.
        doc.SetEditionUI(&editionUi, "9.8.7");
        // Clears what opening the library reported, so tests see only the messages and hints of
        // the build.
        ui.messages.clear();
        ui.hints.clear();
    }
    std::uint32_t counter() const {
        std::uint32_t n = 0;
        settings.ReadNumber("SelfPublishing", "Counter", n);
        return n;
    }
    // Path of the file built with counter 41; after any build it must be gone, whether it was
    // stored or deleted.
    std::string Output() const { return folder / "lib/SelfPublishing/sp-00041.lx"; }

    CLXLibraryDoc doc{settings, ui, &sender};
    ScriptedEditionUI editionUi;
};

TEST_F(EditionBuildTest, ConfirmedDocumentIsBuiltAddedAndItsFileDeleted) {
    lumotest::WriteFile(folder / "doc.html", "<p>x</p>");
    lumotest::WriteFile(folder / "lib/SelfPublishing/old/left.lx", "old");
    settings.WriteNumber(1, "Registration", "UseProxy");
    settings.WriteString("proxy.example", "Registration", "ProxyHost");
    editionUi.edit = [this](EditionChoices& choices) {
        choices.source = folder / "doc.html";
        choices.title = "Edited Title";
        choices.images = true;
        choices.links = true;
        choices.levels = 2;
    };

    EXPECT_EQ(doc.OpenCommandLineFile(folder / "doc.html", true), 1);

    ASSERT_EQ(editionUi.shown.size(), 1u);
    EXPECT_EQ(editionUi.shown[0].source, "file://" + folder / "doc.html");
    ASSERT_EQ(calls.size(), 1u);
    const ConverterCall& call = calls[0];
    EXPECT_EQ(call.source, "file://" + folder / "doc.html");  // the typed path, resolved
    EXPECT_TRUE(call.reservedNull);
    EXPECT_EQ(call.name, "sp-00041.lx");
    EXPECT_EQ(call.folder, folder / "lib/SelfPublishing");
    EXPECT_EQ(call.title, "Edited Title");
    EXPECT_EQ(call.generator, "lumoshelf 9.8.7");
    // Identifier is "guid-" plus 32 characters: 5 + 32 = 37.
    EXPECT_EQ(call.identifier.size(), 5u + 32u);
    EXPECT_EQ(call.identifier.rfind("guid-", 0), 0u);
    EXPECT_EQ(call.proxy, "http://proxy.example");
    EXPECT_EQ(call.extensions,
              (std::vector<std::string>{".htm", ".shtml", ".asp", ".stm", ".cgi"}));
    EXPECT_EQ(call.options, 0x101u);
    EXPECT_EQ(call.levels, 2);

    ASSERT_EQ(doc.GetCardCount(), 1);
    EXPECT_EQ(doc.CardAt(0).title, "Edited Title");
    EXPECT_EQ(doc.CardAt(0).url, "ebook:" + call.identifier);
    EXPECT_TRUE(fs::exists(doc.CardAt(0).storedPath));
    EXPECT_EQ(ui.hints, std::vector<int>{HINT_TITLE_ADDED});
    EXPECT_FALSE(fs::exists(Output()));
    // Files left in the work folder's subfolders are deleted, but the subfolders themselves stay.
    EXPECT_FALSE(fs::exists(folder / "lib/SelfPublishing/old/left.lx"));
    EXPECT_TRUE(fs::is_directory(folder / "lib/SelfPublishing/old"));
    // One readable build moves the counter from 41 to 42.
    EXPECT_EQ(counter(), 42u);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(EditionBuildTest, CancelledDialogBuildsNothing) {
    editionUi.confirm = false;
    EXPECT_EQ(doc.OpenCommandLineFile(folder / "doc.html", true), 1);
    EXPECT_TRUE(calls.empty());
    // A dialog cancelled before the converter runs leaves the counter as it was.
    EXPECT_EQ(counter(), 41u);
}

TEST_F(EditionBuildTest, FailedBuildsShowTheirMessageAndLeaveNothing) {
    struct Case {
        int result;
        unsigned message;
    };
    // Converter results paired with the message each should show; results 1 and 7 expect the same
    // message.
    const Case cases[] = {{2, 61517}, {3, 61518}, {1, 61514}, {7, 61514}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        ui.messages.clear();
        // Captures the case by reference, which holds only because the action is replaced on every
        // pass of the loop.
        converterAction = [&c](const ConverterCall& call, auto, auto, auto, void*) {
            // Leaves a partial output behind, so each case checks that the failed build removes
            // it.
            lumotest::WriteFile((fs::path(call.folder) / call.name).string(), "half made");
            return c.result;
        };
        EditionJob job;
        job.choices.source = "http://books.example/a.htm";
        EXPECT_EQ(doc.MakeEdition(job), 0);
        EXPECT_EQ(ui.messages,
                  std::vector<std::string>{LXString(61515) + "|" + LXString(c.message)});
        EXPECT_FALSE(fs::exists(Output()));
        // Failed builds leave the counter unchanged.
        EXPECT_EQ(counter(), 41u);
        EXPECT_EQ(doc.GetCardCount(), 0);
    }

    // Built, but not an edition the library can read: counted, reported, deleted.
    ui.messages.clear();
    converterAction = [](const ConverterCall& call, auto, auto, auto, void*) {
        // The converter reports success but writes a file that is not an edition.
        lumotest::WriteFile((fs::path(call.folder) / call.name).string(), std::string(400, 'x'));
        return 0;
    };
    EXPECT_EQ(doc.MakeEdition(EditionJob{}), 0);
    EXPECT_EQ(ui.hints.back(), HINT_ADD_FAILED);
    EXPECT_FALSE(fs::exists(Output()));
    // Unlike a failed conversion, this one uses up a number: 41 becomes 42.
    EXPECT_EQ(counter(), 42u);
}

TEST_F(EditionBuildTest, SecondBuildWhileOneRunsIsRefused) {
    int inner = -1;
    // Runs inside the outer build, so it can check the busy flag and start a second build while
    // the first is still running.
    converterAction = [&](const ConverterCall& call, auto progress, auto status, auto,
                          void* context) {
        EXPECT_TRUE(doc.IsBuildBusy());
        inner = doc.OpenCommandLineFile(folder / "other.html", true);
        return WritesEdition(call, progress, status, nullptr, context);
    };
    EditionJob job;
    job.choices.title = "Outer";
    EXPECT_EQ(doc.MakeEdition(job), 1);
    // The nested request is refused before any dialog is shown, and the converter is not called
    // for it.
    EXPECT_EQ(inner, 0);
    EXPECT_TRUE(editionUi.shown.empty());
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{LXString(61515) + "|" + LXString(61514) + "\n\n" +
                                       "Another title is being made. Try again once it is "
                                       "finished."});
    // The busy flag is cleared once the outer build returns.
    EXPECT_FALSE(doc.IsBuildBusy());
    EXPECT_EQ(doc.GetCardCount(), 1);
}

TEST_F(EditionBuildTest, CallbacksReachTheProgressDialogAndCredentialPrompt) {
    converterAction = [](const ConverterCall& call, LumoEBookProgressCallback progress,
                         LumoEBookStatusCallback status, LumoEBookCredentialPrompt credentials,
                         void* context) {
        // Sends 101 waiting records; the busy counter shown goes 1 to 99, then 0, then 1, because
        // it wraps after 99.
        for (int i = 0; i < 101; ++i) {
            const LumoEBookProgress waiting{1, 0, nullptr};
            progress(&waiting, context);
        }
        // Range 3 and position 2 show as "pos 2/3", and the record's text is shown as well.
        const LumoEBookProgress done{3, 2, "Reading page 2"};
        progress(&done, context);
        status("Connected", context);
        char* user = nullptr;
        char* password = nullptr;
        // The prompt returns strings that the converter must release with free.
        EXPECT_EQ(credentials("http://books.example/", &user, &password, context), 1);
        EXPECT_STREQ(user, "reader");
        EXPECT_STREQ(password, "secret");
        std::free(user);
        std::free(password);
        return WritesEdition(call, progress, status, credentials, context);
    };
    EXPECT_EQ(doc.MakeEdition(EditionJob{}), 1);
    const auto& log = editionUi.progressLog;
    // open, 101 busy lines, the position and text lines, status, credentials and close: 1 + 101 +
    // 2 + 2 + 1 = 107.
    ASSERT_EQ(log.size(), 1u + 101u + 2u + 2u + 1u);
    EXPECT_EQ(log.front(), "open");
    EXPECT_EQ(log[1], "busy 1");
    EXPECT_EQ(log[99], "busy 99");
    EXPECT_EQ(log[100], "busy 0");
    EXPECT_EQ(log[101], "busy 1");
    EXPECT_EQ(log[102], "pos 2/3");
    EXPECT_EQ(log[103], "text Reading page 2");
    EXPECT_EQ(log[104], "status Connected");
    EXPECT_EQ(log[105], "credentials http://books.example/");
    EXPECT_EQ(log[106], "close");
}

TEST_F(EditionBuildTest, WorkFolderMustBeARealFolder) {
    // Missing setting: nothing happens, nothing is said.
    CLXSettingsStore bare(folder / "bare.ini");
    bare.WriteString(folder / "lib/Books", "Data Locations", "BookDir");
    CLXLibraryDoc other(bare, ui, &sender);
    other.SetEditionConverter(ScriptedConverter);
    EXPECT_EQ(other.MakeEdition(EditionJob{}), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(ui.messages.empty());

    // A link in place of the folder is refused, and what it points at stays.
    lumotest::WriteFile(folder / "precious/file.txt", "keep");
    // Makes the work folder a link to another folder, which a build that cleared its folder would
    // empty.
    fs::create_directory_symlink(folder / "precious", folder / "lib/SelfPublishing");
    EXPECT_EQ(doc.MakeEdition(EditionJob{}), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(lumotest::ReadFile(folder / "precious/file.txt"), "keep");

    // A missing folder is made.
    fs::remove(folder / "lib/SelfPublishing");
    EXPECT_EQ(doc.MakeEdition(EditionJob{}), 1);
    EXPECT_TRUE(fs::is_directory(folder / "lib/SelfPublishing"));
}

TEST_F(EditionBuildTest, LocalHtmlOnTheCommandLineBecomesATitle) {
    // Uses the real converter with no UI, so there is no dialog and the title comes from the
    // page's title tag.
    doc.SetEditionConverter(MakeLumoEBook);
    doc.SetEditionUI(nullptr, "9.8.7");
    lumotest::WriteFile(
        folder / "docs/my book.html",
        "<html><head><title>My Own Book</title></head><body><p>Text</p></body></html>");
    EXPECT_EQ(doc.OpenCommandLineFile(folder / "docs/my book.html", true), 1);
    ASSERT_EQ(doc.GetCardCount(), 1);
    EXPECT_EQ(doc.CardAt(0).title, "My Own Book");
    EXPECT_EQ(doc.CardAt(0).url.rfind("ebook:guid-", 0), 0u);
    EXPECT_TRUE(fs::exists(doc.CardAt(0).storedPath));
    EXPECT_FALSE(fs::exists(Output()));
    EXPECT_EQ(counter(), 42u);

    // A job file names its document relative to itself.
    lumotest::WriteFile(folder / "docs/job.laf",
                        "[lumowriter]\r\nURL=my book.html\r\nTitle=From The Job\r\nAuthor=Jo\r\n"
                        "Flags=noconfirm\r\n");
    EXPECT_EQ(doc.OpenCommandLineFile(folder / "docs/job.laf", true), 1);
    ASSERT_EQ(doc.GetCardCount(), 2);
    EXPECT_EQ(doc.CardAt(1).title, "From The Job");
    EXPECT_EQ(doc.CardAt(1).author, "Jo");

    EXPECT_EQ(doc.OpenCommandLineFile(folder / "docs/missing.html", true), 0);
    // A missing local file fails before any title is added and shows a message.
    EXPECT_EQ(ui.messages.back(), LXString(61515) + "|" + LXString(61518));
}

// Many builds in one session, failing ones among them, leave nothing that makes a later build
// fail: no open file or connection, no busy or stop flag, nothing in the work folder.
TEST_F(EditionBuildTest, ManyBuildsInOneSessionLeaveNothingBehind) {
    // The real converter with its stop, outcome and source functions, so failures run through real
    // network and file code.
    doc.SetEditionConverter(MakeLumoEBook, StopLumoEdition, LumoEBookLastOutcome,
                            DescribeLumoEBookSource);
    TinyHttpServer server([](const std::string& head) {
        // Answers with 401 and a Basic challenge, so the credentials given are never enough.
        if (head.find("GET /secret.htm") != std::string::npos)
            return TinyHttpServer::Answer("401 Unauthorized", "no",
                                          "WWW-Authenticate: Basic realm=\"books\"\r\n");
        return TinyHttpServer::Answer("200 OK", "<title>Web Page</title><p>Text</p>");
    });
    // A port the helper reports as free, which no server in this test listens on.
    const std::string refused = "http://127.0.0.1:" + std::to_string(lumotest::FreeLoopbackPort());
    lumotest::WriteFile(folder / "docs/page.html", "<title>Local Page</title><p>Text</p>");
    const std::string local = "file://" + folder / "docs/page.html";
    auto build = [this](const std::string& source) {
        EditionJob job;
        job.confirm = false;
        job.choices.source = source;
        return doc.MakeEdition(job);
    };
    auto useProxy = [this](const std::string& host, std::uint32_t port) {
        settings.WriteNumber(host.empty() ? 0 : 1, "Registration", "UseProxy");
        settings.WriteString(host, "Registration", "ProxyHost");
        settings.WriteNumber(port, "Registration", "ProxyPort");
    };
    // Counts this process's open descriptors through /proc, so it needs Linux.
    auto openFiles = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };

    ASSERT_EQ(build(local), 1);
    ASSERT_EQ(build(server.Url("/page.htm")), 1);
    // The baseline is taken after one local and one web build, so handles that are opened only
    // once are not counted as leaks.
    const auto filesOpen = openFiles();
    constexpr int kRounds = 25;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(build(local), 1);
        EXPECT_EQ(build(server.Url("/page.htm")), 1);
        // The six failing builds per round are: refused connection, rejected credentials,
        // cancelled credentials, a stop, a proxy host that will not resolve and a proxy on an
        // unused port.
        EXPECT_EQ(build(refused + "/page.htm"), 0);
        EXPECT_EQ(build(server.Url("/secret.htm")), 0);
        editionUi.cancelCredentials = true;
        EXPECT_EQ(build(server.Url("/secret.htm")), 0);
        editionUi.cancelCredentials = false;
        editionUi.stopEveryBuild = true;
        EXPECT_EQ(build(server.Url("/page.htm")), 0);
        editionUi.stopEveryBuild = false;
        useProxy("my proxy", 8080);
        EXPECT_EQ(build(server.Url("/page.htm")), 0);
        useProxy("127.0.0.1", static_cast<std::uint32_t>(lumotest::FreeLoopbackPort()));
        EXPECT_EQ(build(server.Url("/page.htm")), 0);
        // Turns the proxy off again so that the next round's first builds go direct.
        useProxy("", 0);
        EXPECT_FALSE(doc.IsBuildBusy());
    }
    EXPECT_EQ(openFiles(), filesOpen);
    EXPECT_EQ(build(local), 1);
    // 2 warm-up builds + 2 per round × 25 + 1 final = 53 cards.
    EXPECT_EQ(doc.GetCardCount(), 2 + 2 * kRounds + 1);
    EXPECT_TRUE(fs::is_empty(folder / "lib/SelfPublishing"));
    // Only successful builds use a number: 41 + 2 + 50 + 1 = 94.
    EXPECT_EQ(counter(), 41u + 2u + 2u * kRounds + 1u);
}

}  // namespace
