// Server requests against lumoserver on the loopback: the reply's effects, the rules that guard
// them, credentials at the server and at a real proxy, and the ways a request fails.
#include <gmock/gmock.h>

#include <fstream>

#include "OnlineFixture.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "lumolink/platform/PrivateTempDir.h"
#include "online/OnlineEvents.h"
#include "online/ServerRequest.h"
#include "online/YarfOutMessage.h"
#include "testing/TinyHttpServer.h"

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// An empty version leaves out the lxversion scalar; count is always "1". Detach hands back the
// finished message text.
std::string UpdateRequest(const std::string& version) {
    CYarfOutMessage message;
    message.BeginMessage("software_update");
    if (!version.empty()) message.AddScalar("lxversion", version);
    message.AddScalar("count", "1");
    message.EndMessage();
    return message.Detach();
}

class ServerRequestTest : public OnlineFixture {
protected:
    // Sends the request and waits for its end.
    void Run(CLXServerRequest& request, const std::string& body = UpdateRequest("")) {
        // A failed Send, or no end within 60 s, fails the test and returns from this helper.
        ASSERT_TRUE(request.Send(body));
        ASSERT_TRUE(request.Wait(std::chrono::seconds(60)));
    }
    // A one-off request built on the fixture's settings, events and scripted credentials.
    void Run(const std::string& body = UpdateRequest("")) {
        CLXServerRequest request(*settings, events, &credentials);
        Run(request, body);
    }
    // A reply of lumoserver's made of these yarf lines.
    void ServeReply(const std::string& text) {
        // The reply goes to a file that a fresh lumoserver serves, so any earlier server has to be
        // reset first, as the case loop does.
        Write("reply.yarf", text);
        StartServer({"--reply", (dir / "reply.yarf").string()});
    }
    // Error events with their "error: " prefix removed.
    std::vector<std::string> Errors() { return events.Seen("error: "); }
};

TEST_F(ServerRequestTest, SoftwareForAnOldReaderThePageForAnUpToDateOne) {
    const std::string package = Package("001.025-RM-025-R");
    Write("packages/reader.lx", package);
    StartServer();
    // An older version is sent the package: it is saved under PrivateTempDir with a name starting
    // "code", byte for byte the package.
    Run(UpdateRequest("001.024-RM-024-R"));
    const std::vector<std::string> files = events.Seen("file: ");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::filesystem::path(files[0]).parent_path(), lumolink::PrivateTempDir());
    EXPECT_THAT(std::filesystem::path(files[0]).filename().string(), StartsWith("code"));
    EXPECT_EQ(lumotest::ReadFile(files[0]), package);
    // The whole sequence is fixed: the transfer begins, completes and ends before the count and
    // the file are reported.
    EXPECT_THAT(events.Seen(),
                ElementsAre("begin", "complete", "end", "count: 2", "file: " + files[0]));
    // The saved file is the test's to remove.
    std::filesystem::remove(files[0]);

    // A separate recorder and no credential prompt; the version already served gets count 0 and
    // the finished page.
    RecordingEvents upToDate;
    CLXServerRequest again(*settings, upToDate, nullptr);
    Run(again, UpdateRequest("001.025-RM-025-R"));
    EXPECT_THAT(upToDate.Seen(), Contains("count: 0"));
    EXPECT_THAT(upToDate.Seen("url: "), ElementsAre(EndsWith("/finished")));
    EXPECT_EQ(again.HttpStatus(), 200);
}

// What a reply may ask for is checked before it is done.
TEST_F(ServerRequestTest, ReplyRulesGuardTheLibraryTheReaderAndTheBrowser) {
    // Only the first 30 characters are kept, since the shown message is matched with StartsWith.
    const std::string unexpected = LXString(ids::kUnexpectedServerReply).substr(0, 30);
    struct Case {
        const char* what;
        std::string reply;
        std::vector<std::string> seen;  // event prefixes expected, in order, after "end"
    };
    // Served as a title; the first case must keep it, and the loop checks every saved title
    // against it.
    const std::string edition =
        "\xB0\x0C\xB0\x0C"
        " rest of an edition";
    // The two replies with a "\x00" give their length, 70 and 104, to the std::string constructor,
    // because a literal alone would end at the zero byte.
    const Case cases[] = {
        {"an edition as title",
         "begin_message|x\ns|title|file|book\nbegin_files\nfile|book|" +
             std::to_string(edition.size()) + "\n" + edition + "end_files\n",
         {"title: "}},
        {"a system image as title",
         std::string("begin_message|x\ns|title|file|img\nbegin_files\nfile|img|4\n"
                     "\xDE\xC0\x00\xA0"
                     "end_files\n",
                     70),
         {"message: " + unexpected}},
        {"a page that is no web page",
         "begin_message|x\ns|url|8s|file:///etc/passwd\n",
         {"message: " + unexpected}},
        // It was once dropped without a word when the reply also named a page.
        {"a system image as title beside a page",
         std::string("begin_message|x\ns|title|file|img\ns|url|8s|https://example.invalid/\n"
                     "begin_files\nfile|img|4\n\xDE\xC0\x00\xA0"
                     "end_files\n",
                     104),
         {"count: 0", "url: https://example.invalid/", "message: " + unexpected}},
        {"an error message with a count",
         "begin_message|x\ns|error_message|8s|Closed tonight\n"
         "s|count|8s|9\ns|url|8s|https://example.invalid/\n",
         {"message: Closed tonight", "count: 9", "count: 0", "url: https://example.invalid/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty record and a server serving only its own reply.
        events.Clear();
        ServeReply(c.reply);
        Run();
        std::vector<std::string> seen = events.Seen();
        const auto end = std::find(seen.begin(), seen.end(), "end");
        ASSERT_NE(end, seen.end());
        // Everything up to and including "end" is dropped, so only what the reply caused
        // afterwards is compared, by prefix and in order.
        seen.erase(seen.begin(), end + 1);
        ASSERT_EQ(seen.size(), c.seen.size()) << ::testing::PrintToString(seen);
        for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_THAT(seen[i], StartsWith(c.seen[i]));
        // Every title that was saved must end in ".lx" and hold exactly the edition bytes; each is
        // removed after the check.
        for (const std::string& title : events.Seen("title: ")) {
            EXPECT_THAT(title, EndsWith(".lx"));
            EXPECT_EQ(lumotest::ReadFile(title), edition);
            std::filesystem::remove(title);
        }
        // Stops this case's lumoserver before the next ServeReply starts another.
        server.reset();
    }
}

TEST_F(ServerRequestTest, ABodyThatIsNotYarfShowsAtMost256CharactersOfIt) {
    Write("reply.yarf", std::string(300, 'z'));
    StartServer({"--reply", (dir / "reply.yarf").string()});
    Run();
    const std::vector<std::string> messages = events.Seen("message: ");
    ASSERT_EQ(messages.size(), 1u);
    // The expected text, four characters of CR LF and then 252 z, makes 256 characters, closed by
    // ")"; the next check makes sure no further z is shown.
    EXPECT_THAT(messages[0], HasSubstr("\r\n\r\n" + std::string(252, 'z') + ")"));
    EXPECT_THAT(messages[0], ::testing::Not(HasSubstr(std::string(253, 'z'))));
}

TEST_F(ServerRequestTest, SendsAYarfPostAsHttp10AndHandsOverTheHeadersFirst) {
    std::string head;
    // Keeps the request head it receives and answers with a page and an extra header.
    TinyHttpServer web([&](const std::string& request) {
        head = request;
        return TinyHttpServer::Answer("200 OK", "begin_message|x\ns|url|8s|http://a.invalid/\n",
                                      "X-Served-By: tiny\r\n");
    });
    ASSERT_TRUE(StoreServerUrl(*settings, web.Url("/lx_orva.cgi?from=test")));
    // A proxy named in the environment is not used when the settings say no proxy.
    setenv("http_proxy", "http://127.0.0.1:9", 1);
    Run();
    unsetenv("http_proxy");
    // A POST over HTTP/1.0 that keeps the path and the query of the stored URL.
    EXPECT_THAT(head, StartsWith("POST /lx_orva.cgi?from=test HTTP/1.0\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nContent-type: x-application/yarf-message\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nUser-Agent: Orvane lumoshelf\r\n"));
    // No credentials are sent when nobody asked for any.
    EXPECT_THAT(head, ::testing::Not(HasSubstr("Authorization")));
    EXPECT_THAT(events.Seen("url: "), ElementsAre("http://a.invalid/"));
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(ServerRequestTest, TheServersCredentialsAreAskedKeptAndSentOnlyThere) {
    // The server demands ann/secret and, with --only-url, answers with its page only.
    StartServer({"--only-url", "--user", "ann", "--password", "secret"});
    credentials.answers = {{"ann", "secret"}};
    CLXServerRequest request(*settings, events, &credentials);
    Run(request);
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(events.Seen("url: "), ElementsAre(EndsWith("/finished")));
    ASSERT_EQ(credentials.asked.size(), 1u);
    // The scripted prompt records the party and the address it was asked about.
    EXPECT_THAT(credentials.asked[0], StartsWith("server http://127.0.0.1:"));
    // Nothing is sent before the challenge, and the later request of the update is not asked.
    EXPECT_THAT(ServerLog(), StartsWith("0 packages\nrefused: no valid credentials\nrequest "));
    // The same request object is run again: the kept credentials answer, with no new question.
    Run(request);
    EXPECT_EQ(credentials.asked.size(), 1u);
    EXPECT_THAT(events.Seen("url: ").size(), 2u);

    // Another server that asks is asked about anew, and never gets what was given for the first.
    std::vector<std::string> heads;
    // Always refuses, with a realm of its own.
    TinyHttpServer other([&](const std::string& head) {
        heads.push_back(head);
        return TinyHttpServer::Answer("401 Who", "no",
                                      "WWW-Authenticate: Basic realm=\"other\"\r\n");
    });
    ASSERT_TRUE(StoreServerUrl(*settings, other.Url("/cgi")));
    // The scripted answers are used up by now, so the new question is refused; the one head that
    // reached this server carries no Authorization, and the error says there is no retry.
    Run(request);
    ASSERT_EQ(credentials.asked.size(), 2u);
    EXPECT_THAT(credentials.asked[1], StartsWith("server " + other.Url("").substr(0, 20)));
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_THAT(heads[0], ::testing::Not(HasSubstr("Authorization")));
    EXPECT_THAT(Errors(), ElementsAre(EndsWith("(InternetErrorDlg: no retry)")));
}

TEST_F(ServerRequestTest, ThreeRefusalsEndTheRequest) {
    StartServer({"--only-url", "--user", "ann", "--password", "secret"});
    credentials.answers = {{"ann", "wrong"}, {"ann", "wronger"}, {"ann", "secret"}};
    Run();
    // Two answers were asked for and the third scripted one was never used: the request ends after
    // the second refused answer.
    EXPECT_EQ(credentials.asked.size(), 2u);
    EXPECT_THAT(Errors(), ElementsAre(AllOf(StartsWith(LXString(ids::kServerConnectFailed)),
                                            EndsWith("(failed to send web request)"))));
    EXPECT_THAT(events.Seen("url: "), IsEmpty());
    EXPECT_THAT(events.Seen(), Contains("end"));
    std::string log = ServerLog();
    int refusals = 0;
    // Counts each "refused" in the log by searching again one past every hit; three means the
    // first bare send plus the two wrong answers.
    for (std::size_t at = 0; (at = log.find("refused", at)) != std::string::npos; ++at) ++refusals;
    EXPECT_EQ(refusals, 3);
}

TEST_F(ServerRequestTest, AProxyThatAsksForCredentialsIsAnsweredThroughIt) {
    StartServer({"--only-url"});
    const int proxyPort = lumotest::FreeLoopbackPort();
    // A tinyproxy on a free loopback port that demands ann/secret itself.
    std::ofstream(dir / "tinyproxy.conf") << "Port " << proxyPort
                                          << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 4\n"
                                             "BasicAuth ann secret\n";
    lumotest::ChildProcess proxy(
        {"/usr/bin/tinyproxy", "-d", "-c", (dir / "tinyproxy.conf").string()});
    // Gives tinyproxy time to start listening before the request is made.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    StoreProxy(*settings, "127.0.0.1", static_cast<unsigned>(proxyPort), true);
    credentials.answers = {{"ann", "secret"}};
    Run();
    EXPECT_THAT(Errors(), IsEmpty());
    ASSERT_EQ(credentials.asked.size(), 1u);
    // The question names the proxy and its address, not the server.
    EXPECT_EQ(credentials.asked[0], "proxy http://127.0.0.1:" + std::to_string(proxyPort));
    EXPECT_THAT(events.Seen("url: "), ElementsAre(EndsWith("/finished")));
}

TEST_F(ServerRequestTest, FailuresAreReportedWithTheProgramsTextAndTheStep) {
    // Nothing listens on this port.
    ASSERT_TRUE(StoreServerUrl(
        *settings, "http://127.0.0.1:" + std::to_string(lumotest::FreeLoopbackPort()) + "/x"));
    Run();
    // The error is the caption, ": ", the text for the failure, and the failed step in
    // parentheses.
    EXPECT_THAT(Errors(),
                ElementsAre(LXString(ids::kServerConnectFailed) + ": " +
                            MessageText(ids::kInternetCannotConnect) + " (HttpSendRequest)"));
    EXPECT_THAT(events.Seen("status: "), ElementsAre(LXString(ids::kInternetCancelled)));
    EXPECT_THAT(events.Seen(), Contains("end"));

    // A reply that stops coming is a time-out.
    events.Clear();
    // The server stalls for 20 s, far longer than the 2 s slowFor limit, which has to end the
    // request first.
    StartServer({"--only-url", "--stall", "20"});
    CLXServerRequest stalled(*settings, events, nullptr);
    stalled.SetTimeLimits({.connect = std::chrono::seconds(5), .slowFor = std::chrono::seconds(2)});
    Run(stalled);
    EXPECT_THAT(Errors(),
                ElementsAre(EndsWith(MessageText(ids::kInternetTimeout) + " (ReadFile)")));
}

// A reply that kept coming, however slowly, once held the request for as long as it came.
TEST_F(ServerRequestTest, ATricklingOrEndlessReplyTimesOut) {
    using std::chrono::seconds;
    struct Case {
        const char* what;
        // Passed to lumoserver's --trickle option.
        const char* trickleMs;
        // Each case sets a single limit, the one it expects to end the request.
        WebTimeLimits limits;
    };
    const Case cases[] = {
        {"slower than the least speed", "50", {.slowFor = seconds(2)}},
        {"longer than a request may take", "2", {.whole = seconds(2)}},
    };
    std::string reply = "begin_message|x\ns|url|8s|https://example.invalid/\ns|padding|8s|";
    // About 8000 bytes of padding keep the reply coming long enough for either limit to end it.
    reply += std::string(8000, 'p') + "\n";
    Write("reply.yarf", reply);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.Clear();
        StartServer({"--reply", (dir / "reply.yarf").string(), "--trickle", c.trickleMs});
        CLXServerRequest request(*settings, events, nullptr);
        request.SetTimeLimits(c.limits);
        const auto started = std::chrono::steady_clock::now();
        Run(request);
        // Well under the time the reply would need to finish, only a little over the 2 s limit.
        EXPECT_LT(std::chrono::steady_clock::now() - started, seconds(6));
        EXPECT_THAT(Errors(),
                    ElementsAre(EndsWith(MessageText(ids::kInternetTimeout) + " (ReadFile)")));
        EXPECT_THAT(events.Seen("url: "), IsEmpty());
    }
}

// A request for credentials whose reply trickled was once answered after its time-out as a
// challenge, and ran the whole time again with the credentials; a request now ends within its
// time, all its sends together.
TEST_F(ServerRequestTest, AChallengeThatRunsOutOfTimeEndsTheRequest) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    struct Case {
        const char* what;
        WebTimeLimits limits;
        // False when the time should run out before any question about credentials can come.
        bool mayAsk;
    };
    // The challenge's page comes in about 2.3 s; the reply to the credentials never ends.
    const Case cases[] = {
        {"the challenge itself runs out of time",
         {.slowFor = seconds(60), .whole = seconds(1)},
         false},
        {"the send with the credentials runs out of the time left",
         {.slowFor = seconds(60), .whole = seconds(3)},
         true},
    };
    // One server serves both cases; it demands credentials and trickles every reply.
    StartServer({"--user", "ann", "--password", "secret", "--trickle", "60"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.Clear();
        credentials.asked.clear();
        credentials.answers = {{"ann", "secret"}};
        CLXServerRequest request(*settings, events, &credentials);
        request.SetTimeLimits(c.limits);
        const auto started = std::chrono::steady_clock::now();
        Run(request);
        // The challenge and the send with credentials together must keep within whole, with 1.2 s
        // to spare.
        EXPECT_LT(std::chrono::steady_clock::now() - started, c.limits.whole + milliseconds(1200));
        EXPECT_THAT(Errors(),
                    ElementsAre(EndsWith(MessageText(ids::kInternetTimeout) + " (ReadFile)")));
        if (!c.mayAsk) {
            // With a 1 s limit the time runs out before the challenge's page, which takes about
            // 2.3 s, so nobody is asked.
            EXPECT_THAT(credentials.asked, IsEmpty());
        }
    }
}

// A proxy's answer that was no HTTP was once told as a bad server address.
TEST_F(ServerRequestTest, AProxyThatAnswersGarbageIsToldAsTheProxy) {
    // Answers every request with text that is not HTTP.
    TinyHttpServer proxy([](const std::string&) { return std::string("no http here\r\n\r\n"); });
    StoreProxy(*settings, "127.0.0.1", static_cast<unsigned>(std::stoi(proxy.Url("").substr(17))),
               true);
    // Both a plain and an https address must lead to the same error naming the proxy.
    for (const char* address : {"http://updates.invalid/cgi", "https://updates.invalid/cgi"}) {
        SCOPED_TRACE(address);
        events.Clear();
        ASSERT_TRUE(StoreServerUrl(*settings, address));
        Run();
        EXPECT_THAT(Errors(), ElementsAre(HasSubstr("The proxy's answer could not be read")));
    }
}

TEST_F(ServerRequestTest, CancelEndsAStalledReplyAtOnce) {
    StartServer({"--only-url", "--stall", "30"});
    CLXServerRequest request(*settings, events, nullptr);
    ASSERT_TRUE(request.Send(UpdateRequest("")));
    // Gives the request time to get under way against the stalled server before it is cancelled.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto cancelled = std::chrono::steady_clock::now();
    request.Cancel();
    ASSERT_TRUE(request.Wait(std::chrono::seconds(5)));
    // Wait returns within 3 s of Cancel, far sooner than the 30 s stall would allow.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(3));
    EXPECT_THAT(Errors(), ElementsAre(HasSubstr(MessageText(ids::kInternetCancelled))));
    EXPECT_THAT(events.Seen(), Contains("end"));
    EXPECT_THAT(events.Seen("url: "), IsEmpty());
}

TEST_F(ServerRequestTest, LumoserverRefusesARequestOverTheLimit) {
    StartServer({"--only-url"});
    CLXServerRequest request(*settings, events, nullptr);
    // A body one byte over kReplyLimit, which lumoserver answers with status 413 and no page.
    Run(request, std::string(CLXServerRequest::kReplyLimit + 1, 'x'));
    EXPECT_EQ(request.HttpStatus(), 413);
    EXPECT_THAT(events.Seen("url: "), IsEmpty());
}

TEST_F(ServerRequestTest, AReplyOverTheLimitFailsTheRequest) {
    std::string large(CLXServerRequest::kReplyLimit + 1024, 'x');
    // "begin_message|x\n" is exactly 16 characters, so the reply opens with a valid first line and
    // the rest is filler.
    large.replace(0, 16, "begin_message|x\n");
    Write("reply.yarf", large);
    // Drops the test's own copy once the file is written.
    large = std::string();
    StartServer({"--reply", (dir / "reply.yarf").string()});
    Run();
    EXPECT_THAT(Errors(), ElementsAre(EndsWith("(ReadFile)")));
    EXPECT_THAT(events.Seen(), Contains("end"));
    // The failure is reported as an error of the read step, with no message built from the
    // oversized reply.
    EXPECT_THAT(events.Seen("message: "), IsEmpty());
}

}  // namespace
