#include "lumowriter/MakeLumoEBook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <vector>

#include "EditionBytes.h"
#include "library/LXCard.h"
#include "lumowriter/EditionBuild.h"
#include "testing/ChildProcess.h"
#include "testing/TempFolderTest.h"
#include "testing/TinyHttpServer.h"

namespace {

namespace fs = std::filesystem;

const char* const kPageExtensions[] = {".htm", ".shtml", ".asp", ".stm", ".cgi", nullptr};

struct Recorded {
    std::vector<LumoEBookProgress> progress;
    std::vector<std::string> status;
    std::vector<std::string> credentialUrls;
    std::vector<std::pair<std::string, std::string>> answers;  // given in turn; none: cancel
};

void OnProgress(const LumoEBookProgress* progress, void* context) {
    static_cast<Recorded*>(context)->progress.push_back(
        {progress->range, progress->position, nullptr});
}
void OnStatus(const char* text, void* context) {
    static_cast<Recorded*>(context)->status.emplace_back(text);
}
int OnCredentials(const char* url, char** user, char** password, void* context) {
    auto* recorded = static_cast<Recorded*>(context);
    recorded->credentialUrls.emplace_back(url);
    if (recorded->answers.empty()) return 0;
    *user = strdup(recorded->answers.front().first.c_str());
    *password = strdup(recorded->answers.front().second.c_str());
    recorded->answers.erase(recorded->answers.begin());
    return 1;
}

class MakeLumoEBookTest : public lumotest::TempFolderTest {
protected:
    void SetUp() override { fs::create_directories(dir / "out"); }

    void Write(const std::string& name, const std::string& text) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    std::string FileUrl(const std::string& name) { return "file://" + (dir / name).string(); }
    int Make(const std::string& source, unsigned options, int levels, const char* title = "",
             const char* subExpression = "", const char* proxy = "") {
        return MakeLumoEBook(source.c_str(), nullptr, nullptr, nullptr, "sp-00007.lx", "Ann Author",
                             title, "lumoshelf 1.2.3", "guid-ABC", (dir / "out").c_str(), proxy,
                             kPageExtensions, subExpression, options, levels, OnProgress, OnStatus,
                             OnCredentials, &recorded);
    }
    std::string Output() const { return (dir / "out/sp-00007.lx").string(); }

    void WriteLinkedPages() {
        Write("site/index.html",
              "<html><head><title>The  Linked\n Book</title><script>var x = 1;</script></head>"
              "<body><h1>Start</h1><p>Go <a href=\"two.html#top\">to two</a>, "
              "<a href=\"sub/three.htm\">to three</a> or <a href=\"notes.pdf\">notes</a>."
              "<img src=\"pic.png\" alt=\"A picture\"></p></body></html>");
        Write("site/two.html",
              "<html><body><p>Page two, back <a href=\"index.html\">home</a>, deeper "
              "<a href=\"four.html\">four</a>.</p></body></html>");
        Write("site/sub/three.htm", "<html><body><p>Page three</p></body></html>");
        Write("site/four.html", "<html><body><p>Page four</p></body></html>");
    }
    Recorded recorded;
};

TEST_F(MakeLumoEBookTest, LocalPageWithLinksFollowedToTheGivenDepth) {
    WriteLinkedPages();
    const std::string source = FileUrl("site/index.html");

    struct Case {
        unsigned options;
        int levels;
        std::vector<std::string> pages;  // the page texts expected, in entry order
    };
    const Case cases[] = {
        {LUMOEBOOK_LINKS, 0, {"Start"}},
        {0, 3, {"Start"}},
        {LUMOEBOOK_LINKS, 1, {"Start", "Page two", "Page three"}},
        {LUMOEBOOK_LINKS, 2, {"Start", "Page two", "Page three", "Page four"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("levels " + std::to_string(c.levels));
        ASSERT_EQ(Make(source, c.options, c.levels), LUMOEBOOK_OK);
        CLXCard card;
        ASSERT_EQ(card.ReadFromEdition(Output()), 0);
        EXPECT_EQ(card.title, "The Linked Book");
        EXPECT_EQ(card.author, "Ann Author");
        EXPECT_EQ(card.url, "ebook:guid-ABC");

        const auto entries = EditionEntries(Output());
        EXPECT_NE(entries.at("info").find("generator=lumoshelf 1.2.3"), std::string::npos);
        EXPECT_NE(entries.at("package.opf").find("<Title>The Linked Book</Title>"),
                  std::string::npos);
        ASSERT_EQ(entries.size(), c.pages.size() + 2);
        for (size_t i = 0; i < c.pages.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "page%04zu.html", i + 1);
            EXPECT_NE(entries.at(name).find(c.pages[i]), std::string::npos) << name;
        }
        const std::string& first = entries.at("page0001.html");
        EXPECT_EQ(first.find("var x"), std::string::npos);
        EXPECT_NE(first.find("[A picture]"), std::string::npos);
        EXPECT_EQ(first.find("notes.pdf"), std::string::npos);
        // The link to "two.html#top" keeps its anchor.
        EXPECT_EQ(first.find("href=\"page0002.html#top\"") != std::string::npos,
                  c.pages.size() > 1);
        if (c.pages.size() > 1) {
            EXPECT_NE(entries.at("page0002.html").find("href=\"page0001.html\""),
                      std::string::npos);
        }
    }
    EXPECT_FALSE(recorded.status.empty());
    ASSERT_FALSE(recorded.progress.empty());
    EXPECT_EQ(recorded.progress.back().position, recorded.progress.back().range);
}

TEST_F(MakeLumoEBookTest, SubExpressionAndImageTextOptions) {
    WriteLinkedPages();
    ASSERT_EQ(Make(FileUrl("site/index.html"), LUMOEBOOK_LINKS | LUMOEBOOK_NO_IMAGE_TEXT, 1,
                   "Given Title", "sub/"),
              LUMOEBOOK_OK);
    const auto entries = EditionEntries(Output());
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_NE(entries.at("page0002.html").find("Page three"), std::string::npos);
    EXPECT_EQ(entries.at("page0001.html").find("A picture"), std::string::npos);
    CLXCard card;
    ASSERT_EQ(card.ReadFromEdition(Output()), 0);
    EXPECT_EQ(card.title, "Given Title");

    EXPECT_EQ(Make(FileUrl("site/index.html"), LUMOEBOOK_LINKS, 1, "", "(unclosed"),
              LUMOEBOOK_BAD_ARGUMENTS);
}

// A page's link of 300 KB once made the sub-expression's matcher recurse past the end of the stack.
TEST_F(MakeLumoEBookTest, ALongLinkIsNotFollowedWhateverTheSubExpression) {
    lumotest::ChildProcess server({LUMOSERVER_PATH, "--long-link", "300000"});
    const std::string first = server.ReadLine();
    const std::string origin = first.substr(first.rfind(' ') + 1);
    const std::string page = origin.substr(0, origin.find('/', 7)) + "/long-link.html";
    for (const char* subExpression : {"", "x+y", "pages/x*\\.html$"}) {
        SCOPED_TRACE(subExpression);
        ASSERT_EQ(Make(page, LUMOEBOOK_LINKS, 1, "", subExpression), LUMOEBOOK_OK);
        const auto entries = EditionEntries(Output());
        EXPECT_EQ(entries.count("page0001.html"), 1u);
        EXPECT_EQ(entries.count("page0002.html"), 0u);
        fs::remove(Output());
    }
}

TEST_F(MakeLumoEBookTest, PlainTextBecomesParagraphs) {
    Write("notes.txt", "First line\nstill first <para>\n\nSecond\r\n");
    ASSERT_EQ(Make(FileUrl("notes.txt"), 0, 0), LUMOEBOOK_OK);
    const std::string page = EditionEntries(Output()).at("page0001.html");
    EXPECT_NE(page.find("<p>First line\nstill first &lt;para&gt;</p><p>Second</p>"),
              std::string::npos);
    CLXCard card;
    ASSERT_EQ(card.ReadFromEdition(Output()), 0);
    EXPECT_EQ(card.title, "notes.txt");
}

TEST_F(MakeLumoEBookTest, FailuresLeaveNoFile) {
    Write("frames.html",
          "<html><head><title>F</title></head><frameset cols=\"50%,50%\">"
          "<frame src=\"a.html\"><frame src=\"b.html\"></frameset></html>");
    Write("space name.html", "<html><body>x</body></html>");
    struct Case {
        std::string source;
        int result;
    };
    const Case cases[] = {
        {FileUrl("frames.html"), LUMOEBOOK_FRAMES},
        {FileUrl("missing.html"), LUMOEBOOK_NOT_FOUND},
        {"docs/a.html", LUMOEBOOK_NOT_FOUND},
        {"ftp://example.invalid/a.html", LUMOEBOOK_UNREADABLE},
        {"file://" + (dir / "space%20name.html").string(), LUMOEBOOK_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Make(c.source, 0, 0), c.result);
        EXPECT_EQ(fs::exists(Output()), c.result == LUMOEBOOK_OK);
        fs::remove(Output());
    }
    EXPECT_EQ(MakeLumoEBook(nullptr, nullptr, nullptr, nullptr, "x.lx", "", "", "", "", "/tmp", "",
                            kPageExtensions, "", 0, 0, nullptr, nullptr, nullptr, nullptr),
              LUMOEBOOK_BAD_ARGUMENTS);
}

// A failed build says why, naming the party that failed: a server that refuses the connection,
// a proxy that cannot be found or reached, a page the server lacks, a file that is not there.
TEST_F(MakeLumoEBookTest, AFailedDownloadNamesThePartyThatFailed) {
    TinyHttpServer server(
        [](const std::string&) { return TinyHttpServer::Answer("404 Not Found", "none"); });
    const std::string closed = "127.0.0.1:" + std::to_string(lumotest::FreeLoopbackPort());
    struct Case {
        std::string source;
        std::string proxy;
        int result;
        std::string reason;
    };
    const Case cases[] = {
        {"http://" + closed + "/a.htm", "", LUMOEBOOK_NETWORK,
         "The server " + closed + " refused the connection or could not be reached."},
        {"http://books.example/a.htm", "http://no-such-proxy.invalid:3128/", LUMOEBOOK_NETWORK,
         "The proxy server no-such-proxy.invalid:3128 could not be found."},
        {"http://books.example/a.htm", "http://" + closed + "/", LUMOEBOOK_NETWORK,
         "The proxy server " + closed + " refused the connection or could not be reached."},
        {server.Url("/gone.htm"), "", LUMOEBOOK_NOT_FOUND,
         "The page " + server.Url("/gone.htm") + " does not exist on its server (HTTP 404)."},
        {FileUrl("missing.html"), "", LUMOEBOOK_NOT_FOUND,
         "The file " + (dir / "missing.html").string() + " does not exist, or is no document."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " " + c.proxy);
        EXPECT_EQ(Make(c.source, 0, 0, "", "", c.proxy.c_str()), c.result);
        const std::string reason = LumoEBookLastOutcome()->reason;
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    }
}

TEST_F(MakeLumoEBookTest, WebPagesWithCredentialsAndMissingPages) {
    int requests = 0;
    TinyHttpServer server([&requests](const std::string& head) {
        ++requests;
        const std::string path = head.substr(4, head.find(' ', 4) - 4);
        if (path == "/book.htm")
            return TinyHttpServer::Answer(
                "200 OK",
                "<html><head><title>Web Book</title></head><body><p>Web start "
                "<a href=\"/next.htm\">next</a> <a href=\"/gone.htm\">gone</a></p>"
                "</body></html>");
        if (path == "/next.htm") return TinyHttpServer::Answer("200 OK", "<p>Web next</p>");
        if (path == "/secret.htm") {
            // "reader:open sesame" in base64.
            if (head.find("Authorization: Basic cmVhZGVyOm9wZW4gc2VzYW1l") != std::string::npos)
                return TinyHttpServer::Answer("200 OK", "<title>Secret</title><p>Inside</p>");
            return TinyHttpServer::Answer("401 Unauthorized", "no",
                                          "WWW-Authenticate: Basic realm=\"books\"\r\n");
        }
        return TinyHttpServer::Answer("404 Not Found", "none");
    });

    ASSERT_EQ(Make(server.Url("/book.htm"), LUMOEBOOK_LINKS, 1), LUMOEBOOK_OK);
    auto entries = EditionEntries(Output());
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_NE(entries.at("page0002.html").find("Web next"), std::string::npos);
    EXPECT_NE(entries.at("page0001.html").find("<a href=\"page0002.html\">next</a>"),
              std::string::npos);
    EXPECT_NE(entries.at("page0001.html").find(" gone</p>"), std::string::npos);

    EXPECT_EQ(Make(server.Url("/gone.htm"), 0, 0), LUMOEBOOK_NOT_FOUND);
    EXPECT_EQ(Make(server.Url("/secret.htm"), 0, 0), LUMOEBOOK_ACCESS_REFUSED);
    EXPECT_EQ(recorded.credentialUrls.size(), 1u);

    recorded.answers = {{"reader", "wrong"}, {"reader", "open sesame"}};
    ASSERT_EQ(Make(server.Url("/secret.htm"), 0, 0), LUMOEBOOK_OK);
    EXPECT_EQ(recorded.credentialUrls.size(), 3u);
    CLXCard card;
    ASSERT_EQ(card.ReadFromEdition(Output()), 0);
    EXPECT_EQ(card.title, "Secret");

    // Through the server as a proxy: the request line then holds the whole URL.
    requests = 0;
    EXPECT_EQ(Make("http://books.example/book.htm", 0, 0, "", "", server.Url("/").c_str()),
              LUMOEBOOK_NOT_FOUND);
    EXPECT_EQ(requests, 1);
}

// A link whose decoded path hides a NUL ("key.txt%00.htm") names another file than it seems to:
// it is neither a page nor readable.
TEST_F(MakeLumoEBookTest, LinksWithHiddenBytesReadNothing) {
    Write("site/key.txt", "SECRET KEY");
    Write("site/index.html",
          "<html><body><p><a href=\"key.txt%00.htm\">key</a> <a href=\"two%2Ehtm\">two</a>"
          "</p></body></html>");
    Write("site/two.htm", "<p>Page two</p>");
    ASSERT_EQ(Make(FileUrl("site/index.html"), LUMOEBOOK_LINKS, 1), LUMOEBOOK_OK);
    const auto entries = EditionEntries(Output());
    for (const auto& [name, bytes] : entries)
        EXPECT_EQ(bytes.find("SECRET KEY"), std::string::npos) << name;
    EXPECT_NE(entries.at("page0002.html").find("Page two"), std::string::npos);
    EXPECT_EQ(Make("file://" + (dir / "site/key.txt%00.htm").string(), 0, 0), LUMOEBOOK_NOT_FOUND);
}

TEST_F(MakeLumoEBookTest, CredentialsGoOnlyToTheServerTheyWereGivenFor) {
    std::string otherHeads;
    TinyHttpServer other([&otherHeads](const std::string& head) {
        otherHeads += head;
        return TinyHttpServer::Answer("200 OK", "<p>Elsewhere</p>");
    });
    TinyHttpServer server([&other](const std::string& head) {
        if (head.find("Authorization: Basic") == std::string::npos)
            return TinyHttpServer::Answer("401 Unauthorized", "no",
                                          "WWW-Authenticate: Basic realm=\"books\"\r\n");
        return TinyHttpServer::Answer("200 OK",
                                      "<p><a href=\"" + other.Url("/away.htm") + "\">away</a></p>");
    });
    recorded.answers = {{"reader", "open sesame"}};
    ASSERT_EQ(Make(server.Url("/book.htm"), LUMOEBOOK_LINKS, 1), LUMOEBOOK_OK);
    EXPECT_NE(EditionEntries(Output()).at("page0002.html").find("Elsewhere"), std::string::npos);
    EXPECT_NE(otherHeads.find("GET /away.htm"), std::string::npos);
    EXPECT_EQ(otherHeads.find("Authorization"), std::string::npos);
}

TEST_F(MakeLumoEBookTest, AStalledServerEndsTheBuildOrTheStopDoes) {
    std::atomic<int> requests{0};
    TinyHttpServer server([&requests](const std::string&) {
        ++requests;
        return TinyHttpServer::Answer("200 OK", "<p>Never comes</p>");
    });
    server.StallAfterHead(std::chrono::seconds(30));

    lumowriter::EditionRequest request;
    request.source = server.Url("/slow.htm");
    request.outputPath = Output();
    request.stallLimit = std::chrono::seconds(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lumowriter::BuildEdition(request, {}), LUMOEBOOK_NETWORK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(fs::exists(Output()));

    // The default limits would wait a minute; the stop ends the download at once.
    auto build =
        std::async(std::launch::async, [&] { return Make(server.Url("/slow.htm"), 0, 0); });
    while (requests < 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto stopped = std::chrono::steady_clock::now();
    StopLumoEdition();
    ASSERT_EQ(build.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(build.get(), LUMOEBOOK_STOPPED);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(3));
    EXPECT_FALSE(fs::exists(Output()));
}

}  // namespace
