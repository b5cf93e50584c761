// lumoctl's online commands, run as the program, against lumoserver and lumosim.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>

#include "library/StringIds.h"
#include "library/StringTable.h"
#include "testing/ChildProcess.h"
#include "testing/TempFolderTest.h"
#include "testing/TinyHttpServer.h"

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

namespace {

int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++count;
    return count;
}

class OnlineCommands : public lumotest::TempFolderTest {
protected:
    void SetUp() override { fs::create_directories(dir / "packages"); }

    // Builds one shell line. before comes first so a test can put shell commands or a wrapper
    // ahead of lumoctl, e.g. "trap '' XFSZ; ulimit -f 4; " or "unshare -n env ". XDG_DATA_HOME
    // puts lumoctl's data under dir/data, and --settings names dir/settings.ini, which StartServer
    // and StartReader also write. arguments go in unquoted, so callers quote paths in single
    // quotes themselves.
    lumotest::CommandRun Lumoctl(const std::string& arguments, const std::string& before = "") {
        return lumotest::RunCommand(before + "XDG_DATA_HOME='" + (dir / "data").string() + "' '" +
                                    LUMOCTL_PATH + "' --settings '" +
                                    (dir / "settings.ini").string() + "' " + arguments);
    }

    // lumoctl with these lines (printf's format) on its standard input.
    lumotest::CommandRun LumoctlReading(const std::string& lines, const std::string& arguments) {
        // The subshell keeps printf and lumoctl together as one pipeline. lines pass through
        // printf's escapes, so a test writes "secret\\nproxypw\\n" in C++ to give lumoctl two
        // lines, secret then proxypw.
        return lumotest::RunCommand("( printf '" + lines + "' | XDG_DATA_HOME='" +
                                    (dir / "data").string() + "' '" + LUMOCTL_PATH +
                                    "' --settings '" + (dir / "settings.ini").string() + "' " +
                                    arguments + " )");
    }

    // Writes a kernel whose text names the version, so each package differs, then packs it as
    // packages/<version>.lx for lumoserver to offer. The ASSERT only leaves this helper, so
    // callers go on after a failed make.
    void MakePackage(const std::string& version) {
        std::ofstream(dir / "kernel") << "kernel " << version;
        const auto run =
            Lumoctl("package make -o '" + (dir / "packages" / (version + ".lx")).string() +
                    "' --version " + version + " 'kernel=" + (dir / "kernel").string() + "'");
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }

    // lumoserver with these options, made the server in use.
    void StartServer(std::vector<std::string> options = {}) {
        std::vector<std::string> argv = {LUMOSERVER_PATH, "--packages",
                                         (dir / "packages").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        server = std::make_unique<lumotest::ChildProcess>(argv);
        const std::string first = server->ReadLine();
        url = first.substr(first.rfind(' ') + 1);
        // Stored in the settings, so every later Lumoctl call in the test talks to this server.
        const auto run = Lumoctl("online server --url " + url);
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }

    // lumosim on a pseudo-terminal that the settings name as the reader's port.
    void StartReader(std::vector<std::string> options = {}) {
        fs::create_directories(dir / "flash");
        std::vector<std::string> argv = {LUMOSIM_PATH, "--flash", (dir / "flash").string(),
                                         "--link", (dir / "tty").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        reader = std::make_unique<lumotest::ChildProcess>(argv);
        // Waits for lumosim's first line before the settings name the link, so lumoctl does not
        // open dir/tty before the simulator has made it.
        reader->ReadLine();
        // Appended, so what online server wrote to settings.ini stays.
        std::ofstream(dir / "settings.ini", std::ios::app)
            << "[DataComm]\nComPort=" << (dir / "tty").string() << "\nBaud=31\n";
    }

    // Gathers what the server has printed so far. It stops at the first read that comes back empty
    // within 300 ms, so a blank line from the server would also end the log.
    std::string ServerLog() {
        std::string log;
        for (std::string line; !(line = server->ReadLine(std::chrono::milliseconds(300))).empty();)
            log += line + "\n";
        return log;
    }

    // Owned child processes, set only by StartServer and StartReader. They stay null in tests that
    // start neither.
    std::unique_ptr<lumotest::ChildProcess> server;
    std::unique_ptr<lumotest::ChildProcess> reader;
    // The address the server announced, kept for tests that build expected output from it.
    std::string url;
};

TEST_F(OnlineCommands, ServerShowsAndChangesTheServerAsAdvancedSetupDoes) {
    auto run = Lumoctl("online server");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // With empty settings the default address is on port 80 and there is no proxy.
    EXPECT_THAT(run.output, HasSubstr(":80/lx_orva.cgi\nproxy: none\n"));

    run = Lumoctl(
        "online server --url 'https://updates.example/cgi-bin/x?y=1' --proxy proxy.example:3128");
    // The https address comes back with port 443 filled in and its query kept, and the proxy is
    // stored and switched on.
    EXPECT_EQ(run.output,
              "server: https://updates.example:443/cgi-bin/x?y=1\n"
              "proxy: proxy.example:3128 on\n");
    run = Lumoctl("online server --no-proxy");
    // --no-proxy keeps the proxy's address but turns it off.
    EXPECT_THAT(run.output, HasSubstr("proxy: proxy.example:3128 off\n"));
    // A port over 65535, port 0, a port that is not a number, a space in the name, a path and an
    // empty name are each refused with exit 1.
    for (const char* proxy : {"proxy.example:70000", "proxy.example:0", "proxy.example:x",
                              "'my proxy:8080'", "'proxy.example/x'", "''"}) {
        run = Lumoctl(std::string("online server --proxy ") + proxy);
        EXPECT_EQ(run.exitCode, 1) << proxy;
        EXPECT_THAT(run.output, HasSubstr("is not the name or number of a computer")) << proxy;
    }
    // After every refusal the stored proxy is still the one set before.
    EXPECT_THAT(Lumoctl("online server").output, HasSubstr("proxy: proxy.example:3128 off\n"));
    run = Lumoctl("online server --url ftp://files.example/x");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.output, HasSubstr(MessageText(ids::kServerUrlUnusable)));
    // The refused ftp address leaves the earlier https server in place.
    EXPECT_THAT(Lumoctl("online server").output, HasSubstr("server: https://updates.example:443/"));
    run = Lumoctl("online server --reset");
    EXPECT_THAT(run.output, HasSubstr(":80/lx_orva.cgi\nproxy: none\n"));
    EXPECT_THAT(run.output, Not(HasSubstr("https")));
}

TEST_F(OnlineCommands, RequestPrintsTheWholeReplyAsJson) {
    // A hand-made reply of type catalogue. It holds a scalar whose last byte is not UTF-8, a file
    // scalar book that names file b, and a scalar bad whose type 9s is unknown. It also has a
    // table shelf and a files part where "file|b|5" is followed straight by the five bytes
    // "bytes".
    std::ofstream(dir / "reply.yarf", std::ios::binary)
        << "begin_message|catalogue\ns|greeting|8s|caf\xE9\ns|book|file|b\ns|bad|9s|x\n"
           "begin_table|shelf\ntypes|8s|8s\nr|1|Emma\nend_table\nbegin_files\nfile|b|5\nbytesend_"
           "files\n";
    StartServer({"--reply", (dir / "reply.yarf").string()});
    const auto run = Lumoctl(
        "online request ping --no-client-fields --scalar note=hello --json "
        "--save-dir '" +
        (dir / "saved").string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Parsing starts at the first '{' because lumoctl may print lines before the JSON.
    const auto json = nlohmann::json::parse(run.output.substr(run.output.find('{')));
    EXPECT_EQ(json["status"], 200);
    EXPECT_EQ(json["type"], "catalogue");
    EXPECT_EQ(json["scalars"]["greeting"], "caf\xEF\xBF\xBD");  // not UTF-8: replaced
    EXPECT_EQ(json["tables"]["shelf"]["types"], nlohmann::json({"8s", "8s"}));
    EXPECT_EQ(json["tables"]["shelf"]["rows"],
              nlohmann::json::array({nlohmann::json::array({"1", "Emma"})}));
    EXPECT_EQ(json["files"]["book"]["name"], "b");
    EXPECT_EQ(json["files"]["book"]["size"], 5);
    EXPECT_EQ(json["files"]["book"]["path"], (dir / "saved/book").string());
    EXPECT_EQ(lumotest::ReadFile(dir / "saved/book"), "bytes");
    // The unknown type is reported under errors while the command still exits 0.
    EXPECT_EQ(
        json["errors"],
        nlohmann::json({"no type tag after yarf scalar tag, expected (8s) or (file), got (9s)"}));
    const std::string log = ServerLog();
    EXPECT_THAT(log, HasSubstr("request ping\nnote=hello\n"));
    // --no-client-fields keeps lumoctl's own fields out of the request, so only note=hello reaches
    // the server.
    EXPECT_THAT(log, Not(HasSubstr("os_platform")));
}

// The reply's files once replaced the user's own, two names made alike lost one of them, and a
// write that failed deleted the old file and exited 0.
TEST_F(OnlineCommands, SavedFilesNeverReplaceAnythingAndAFileNotSavedFails) {
    // 8192 bytes: large enough to pass the file size limit set below while the other files stay
    // under it.
    const std::string large(8192, 'L');
    // Each "file|<name>|<size>" line is followed directly by exactly size bytes, with no newline.
    // So "file|n|6" takes "server", and the next header starts right after it.
    std::ofstream(dir / "reply.yarf", std::ios::binary)
        << "begin_message|files\ns|notes.txt|file|n\ns|a/b|file|s\ns|a:b|file|c\n"
           "s|big|file|g\nbegin_files\nfile|n|6\nserverfile|s|5\nslashfile|c|5\ncolon"
           "file|g|"
        << large.size() << "\n"
        << large << "end_files\n";
    StartServer({"--reply", (dir / "reply.yarf").string()});
    const fs::path saved = dir / "saved";
    fs::create_directories(saved);
    // The user's own notes.txt and big, which the reply's files of the same names must not
    // replace.
    std::ofstream(saved / "notes.txt") << "mine";
    std::ofstream(saved / "big") << "my big";

    const std::string request =
        "online request ping --no-client-fields --save-dir '" + saved.string() + "'";
    auto run = Lumoctl(request);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(lumotest::ReadFile(saved / "notes.txt"), "mine");
    EXPECT_EQ(lumotest::ReadFile(saved / "notes-2.txt"), "server");
    EXPECT_EQ(lumotest::ReadFile(saved / "big"), "my big");
    EXPECT_EQ(lumotest::ReadFile(saved / "big-2"), large);
    // "a/b" and "a:b" both become "a-b"; each keeps its own file.
    EXPECT_EQ(lumotest::ReadFile(saved / "a-b"), "slash");
    EXPECT_EQ(lumotest::ReadFile(saved / "a-b-2"), "colon");
    EXPECT_THAT(run.output, HasSubstr("saved as " + (saved / "notes-2.txt").string()));
    EXPECT_THAT(run.output, HasSubstr("notes.txt is taken"));
    // Six entries: the user's two files plus notes-2.txt, big-2, a-b and a-b-2.
    EXPECT_EQ(std::distance(fs::directory_iterator(saved), fs::directory_iterator()), 6);

    // A second run takes the next free names.
    run = Lumoctl(request);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(lumotest::ReadFile(saved / "notes-3.txt"), "server");
    EXPECT_EQ(lumotest::ReadFile(saved / "notes.txt"), "mine");

    // A full disk: the small files fit, the large one does not; nothing is left half written.
    fs::remove_all(saved);
    fs::create_directories(saved);
    std::ofstream(saved / "big") << "my big";
    // ulimit -f caps the size of files lumoctl writes. Ignoring XFSZ is inherited across exec, so
    // the write over the cap fails with an error instead of killing lumoctl.
    run = Lumoctl(request, "trap '' XFSZ; ulimit -f 4; ");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_THAT(run.output, HasSubstr("the file of big could not be saved"));
    EXPECT_THAT(run.output, HasSubstr("1 of the reply's files could not be saved"));
    EXPECT_EQ(lumotest::ReadFile(saved / "big"), "my big");
    EXPECT_FALSE(fs::exists(saved / "big-2"));
    // With the folder emptied, notes.txt is free again and takes the server's file under its own
    // name.
    EXPECT_EQ(lumotest::ReadFile(saved / "notes.txt"), "server");
    // Four entries: the user's big, notes.txt, a-b and a-b-2, with no partial big-2.
    EXPECT_EQ(std::distance(fs::directory_iterator(saved), fs::directory_iterator()), 4);
}

// A reply over the limit was once printed as a shorter reply.
TEST_F(OnlineCommands, RequestFailsOnAReplyOverTheLimit) {
    {
        // The inner scope closes the stream, so the whole file is on disk before the server reads
        // it.
        std::ofstream reply(dir / "reply.yarf", std::ios::binary);
        reply << "begin_message|large\n";
        // Each row is 2 + 1021 + 1 = 1024 bytes. 65537 rows make 67,109,888 bytes, one row past 64
        // MiB.
        const std::string row = "r|" + std::string(1021, 'x') + "\n";
        for (int i = 0; i < 64 * 1024 + 1; ++i) reply << row;
    }
    StartServer({"--reply", (dir / "reply.yarf").string()});
    const auto run = Lumoctl("online request ping --no-client-fields");
    // Only the first 300 characters are printed on failure, to keep a huge output out of the log.
    EXPECT_EQ(run.exitCode, 1) << run.output.substr(0, 300);
    EXPECT_THAT(run.output, HasSubstr("The reply is larger than the program takes (ReadFile)"));
    EXPECT_THAT(run.output, Not(HasSubstr("type: large")));
}

// The server's user and password once answered a proxy's 407 as well: a proxy in front of the
// server received the server's password.
TEST_F(OnlineCommands, TheServersPasswordNeverReachesAProxyThatAsks) {
    const std::string serverPair = "YW9lGmZvP0WlyE==";  // ann:secret
    const std::string proxyPair = "cGF0OnByb3h5cHc=";   // pat:proxypw
    std::vector<std::string> heads;
    TinyHttpServer proxy([&](const std::string& head) {
        heads.push_back(head);
        return TinyHttpServer::Answer("407 Proxy Authentication Required", "no",
                                      "Proxy-Authenticate: Basic realm=\"proxy\"\r\n");
    });
    auto run = Lumoctl("online server --url http://updates.invalid/cgi --proxy " +
                       proxy.Url("").substr(7));
    ASSERT_EQ(run.exitCode, 0) << run.output;

    run = LumoctlReading("secret\\n",
                         "online request ping --no-client-fields --user ann --password-stdin");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.output, HasSubstr("give --proxy-user and --proxy-password-stdin"));
    // One head only: lumoctl stopped at the proxy's 407 instead of retrying with the server's user
    // and password.
    ASSERT_EQ(heads.size(), 1u);

    run = LumoctlReading(
        "secret\\nproxypw\\n",
        "online request ping --no-client-fields --user ann --password-stdin --proxy-user pat "
        "--proxy-password-stdin");
    EXPECT_EQ(run.exitCode, 1);
    // The second run adds two heads: the first without credentials and a retry, heads[2], that
    // carries the proxy's pair.
    ASSERT_EQ(heads.size(), 3u);
    EXPECT_THAT(heads[2], HasSubstr("\r\nProxy-Authorization: Basic " + proxyPair + "\r\n"));
    // No head from either run carries the server's pair or any Authorization header.
    for (const std::string& head : heads) {
        EXPECT_THAT(head, Not(HasSubstr(serverPair)));
        EXPECT_THAT(head, Not(HasSubstr("\r\nAuthorization:")));
    }
}

// Both passwords from standard input, the server's first, through a proxy and to a server that
// each ask.
TEST_F(OnlineCommands, PasswordsFromStandardInputAnswerTheProxyAndTheServer) {
    StartServer({"--only-url", "--user", "ann", "--password", "secret"});
    const int proxyPort = lumotest::FreeLoopbackPort();
    // A tinyproxy on a free loopback port that demands its own user and password.
    std::ofstream(dir / "tinyproxy.conf") << "Port " << proxyPort
                                          << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 4\n"
                                             "BasicAuth pat proxypw\n";
    lumotest::ChildProcess proxy(
        {"/usr/bin/tinyproxy", "-d", "-c", (dir / "tinyproxy.conf").string()});
    // A fixed pause gives tinyproxy time to listen, since nothing here waits for it to be ready.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(Lumoctl("online server --proxy 127.0.0.1:" + std::to_string(proxyPort)).exitCode, 0);
    const std::string request =
        "online request ping --no-client-fields --user ann --password-stdin --proxy-user pat "
        "--proxy-password-stdin";
    // Standard input gives the server's password on the first line and the proxy's on the second.
    auto run = LumoctlReading("secret\\nproxypw\\n", request);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("url = "));

    // The lines the other way round answer neither.
    run = LumoctlReading("proxypw\\nsecret\\n", request);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // A line that is missing is told before anything is sent.
    run = LumoctlReading("secret\\n", request);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.output, HasSubstr("no line with the proxy's password on standard input"));
    // A user without a password, and no terminal to ask on.
    run = Lumoctl("online request ping --no-client-fields --user ann --proxy-user pat");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.output, HasSubstr("asks for the password of pat: give --proxy-password-stdin"));
    EXPECT_THAT(Lumoctl("online request --help").output,
                HasSubstr("shows in every user's process list"));
}

// lumoctl on a pseudo-terminal of its own, read as the user would read the screen.
class LumoctlOnATerminal {
public:
    // forkpty gives the child a new pseudo-terminal as its controlling terminal and keeps the
    // master side in terminal_. argv points into arguments, which lives until the constructor
    // returns, and the child only uses it in execv. XDG_DATA_HOME is set only in the child. If
    // exec fails the child exits with 127. If forkpty fails, child_ is -1 and Started reports
    // false.
    LumoctlOnATerminal(const fs::path& dir, std::vector<std::string> arguments) {
        const std::string dataHome = (dir / "data").string();
        arguments.insert(arguments.begin(),
                         {LUMOCTL_PATH, "--settings", (dir / "settings.ini").string()});
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        child_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
        if (child_ == 0) {
            ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
            ::execv(LUMOCTL_PATH, argv.data());
            ::_exit(127);
        }
    }
    ~LumoctlOnATerminal() {
        // The child is killed and reaped only if WaitStatus has not already reaped it, so a test
        // that fails early leaves no lumoctl running.
        if (child_ > 0 && status_ < 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (terminal_ >= 0) ::close(terminal_);
    }
    bool Started() const { return child_ > 0; }

    // Reads the screen until it shows wanted, for at most 10 s.
    void ReadFor(const std::string& wanted) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char buffer[512];
        while (seen.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd ready{terminal_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            const ssize_t got = ::read(terminal_, buffer, sizeof buffer);
            if (got <= 0) break;
            seen.append(buffer, static_cast<std::size_t>(got));
        }
    }
    // True only if the whole string went to the terminal in one write.
    bool Type(std::string_view keys) {
        return ::write(terminal_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }
    pid_t Pid() const { return child_; }
    // The status from waitpid is kept, so later calls return it without waiting again. If waitpid
    // fails, -1 is returned.
    int WaitStatus() {
        if (status_ < 0 && ::waitpid(child_, &status_, 0) != child_) status_ = -1;
        return status_;
    }
    // The terminal settings are read through the master side, which shows the echo flag the child
    // set on its own side.
    bool Echoes() const {
        termios settings{};
        return tcgetattr(terminal_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }

    // Everything read from the terminal so far.
    std::string seen;

private:
    int terminal_ = -1;
    pid_t child_ = -1;
    // -1 until WaitStatus has reaped the child.
    int status_ = -1;
};

// With a user and no password, a terminal is asked, and what is typed is not echoed.
TEST_F(OnlineCommands, APasswordAskedOnATerminalIsNotEchoed) {
    StartServer({"--only-url", "--user", "ann", "--password", "secret"});
    LumoctlOnATerminal run(dir,
                           {"online", "request", "ping", "--no-client-fields", "--user", "ann"});
    ASSERT_TRUE(run.Started());
    run.ReadFor("asks for the password of ann: ");
    ASSERT_THAT(run.seen, HasSubstr("The server http://127.0.0.1:"));
    // Echo is already off while the prompt waits for input.
    EXPECT_FALSE(run.Echoes());
    ASSERT_TRUE(run.Type("secret\n"));
    run.ReadFor("url = ");
    run.ReadFor("\n");
    const int status = run.WaitStatus();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.seen;
    EXPECT_THAT(run.seen, HasSubstr("url = "));
    // The typed password never showed on the screen.
    EXPECT_THAT(run.seen, Not(HasSubstr("secret")));
}

// Ctrl+C at the hidden prompt once left the terminal without echo for the shell that followed;
// so did any other signal that ends lumoctl there.
TEST_F(OnlineCommands, ASignalAtThePasswordPromptGivesTheTerminalItsEchoBack) {
    StartServer({"--only-url", "--user", "ann", "--password", "secret"});
    // One way to end lumoctl at the prompt and the signal it should die of.
    struct Case {
        const char* what;
        int signal;
        bool typed;  // the terminal's own key for it, or a kill from elsewhere
    };
    // Each case gets a fresh lumoctl, since the signal ends the one before.
    for (const Case& c : {Case{"Ctrl+C", SIGINT, true}, Case{"kill", SIGTERM, false},
                          Case{"hang-up", SIGHUP, false}}) {
        SCOPED_TRACE(c.what);
        LumoctlOnATerminal run(
            dir, {"online", "request", "ping", "--no-client-fields", "--user", "ann"});
        ASSERT_TRUE(run.Started());
        run.ReadFor("asks for the password of ann: ");
        ASSERT_FALSE(run.Echoes()) << run.seen;
        // "\x03" is the terminal's interrupt key, so the line discipline sends SIGINT to lumoctl
        // as a Ctrl+C would.
        if (c.typed)
            ASSERT_TRUE(run.Type("\x03"));
        else
            ASSERT_EQ(::kill(run.Pid(), c.signal), 0);
        const int status = run.WaitStatus();
        // lumoctl must die of that same signal rather than exit, and only after echo is back on.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_TRUE(run.Echoes());
    }
}

// edition make took its password only on the command line.
TEST_F(OnlineCommands, EditionMakeTakesThePasswordFromStandardInput) {
    TinyHttpServer site([](const std::string& head) {
        // Any request without exactly this Authorization header gets 401 with a Basic challenge,
        // so the page is only reached by answering it.
        if (head.find("\r\nAuthorization: Basic YW9lGmZvP0WlyE==\r\n") == std::string::npos)
            return TinyHttpServer::Answer("401 Who", "no",
                                          "WWW-Authenticate: Basic realm=\"site\"\r\n");
        return TinyHttpServer::Answer(
            "200 OK",
            "<html><head><title>Behind a Password</title></head><body>Text</body></html>");
    });
    const std::string make = "edition make '" + site.Url("/book.html") + "' --quiet --user ann";
    auto run = LumoctlReading("secret\\n", make + " --password-stdin");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("added: Behind a Password"));
    run = Lumoctl(make);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.output, HasSubstr("asks for the password of ann: give --password-stdin"));
    // A password on the command line and on standard input together are refused.
    EXPECT_NE(Lumoctl(make + " --password-stdin --password secret").exitCode, 0);
}

TEST_F(OnlineCommands, ANameThatDoesNotResolveNamesTheFailedStep) {
    // unshare -n makes a network namespace with no connections at all. Where that is not allowed,
    // the test is skipped.
    if (lumotest::RunCommand("unshare -n true").exitCode != 0)
        GTEST_SKIP() << "no network namespace of our own can be made here";
    ASSERT_EQ(Lumoctl("online server --url http://lumo-server.invalid/x").exitCode, 0);
    // env runs the XDG_DATA_HOME assignment and lumoctl inside the namespace that unshare makes.
    const auto run = Lumoctl("online request ping", "unshare -n env ");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.output,
                HasSubstr(MessageText(ids::kInternetNameNotResolved) + " (HttpSendRequest)"));
}

TEST_F(OnlineCommands, UpdateTakesTheReaderTwoVersionsForwardThenShowsThePage) {
    MakePackage("001.025-RM-025-R");
    MakePackage("001.026-RM-026-R");
    StartServer();
    StartReader();
    const auto run = Lumoctl("online update");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "Sending Software Update to your Lumo eBook"), 2);
    EXPECT_THAT(run.output, HasSubstr("Current Version (001.025-RM-025-R)"));
    // The finished page sits next to the server's address. For ".../cgi" it becomes
    // ".../finished".
    EXPECT_THAT(run.output, HasSubstr("url: " + url.substr(0, url.rfind('/')) + "/finished\n"));
    const std::string log = ServerLog();
    // Three requests: one before each of the two sends, and one that reports the last version.
    EXPECT_EQ(Count(log, "request software_update"), 3);
    EXPECT_THAT(log, HasSubstr("lxversion=001.026-RM-026-R\n"));
    EXPECT_THAT(Lumoctl("device info").output, HasSubstr("version: 001.026-RM-026-R"));
}

TEST_F(OnlineCommands, ACountOfNineStillSendsItsFileThenGivesUp) {
    MakePackage("001.025-RM-025-R");
    // The server answers with a count of 9.
    StartServer({"--count", "9"});
    StartReader();
    const auto run = Lumoctl("online update");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // One package is still sent before the update gives up.
    EXPECT_EQ(Count(run.output, "Sending Software Update to your Lumo eBook"), 1);
    EXPECT_THAT(run.output, HasSubstr("Exceeded max number of tries (9), giving up"));
    EXPECT_EQ(Count(ServerLog(), "request software_update"), 1);
}

// A server that answers every request with count 1 and a package once flashed the reader until
// the process was killed.
TEST_F(OnlineCommands, AServerThatNeverCountsUpCannotKeepTheUpdateGoing) {
    MakePackage("001.025-RM-025-R");
    // The server gives count 1 on every reply.
    StartServer({"--stuck-count", "1"});
    StartReader();
    const auto run = Lumoctl("online update");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // Eight sends and requests before lumoctl stops at its limit of tries.
    EXPECT_EQ(Count(run.output, "Sending Software Update to your Lumo eBook"), 8);
    EXPECT_THAT(run.output, HasSubstr("Exceeded max number of tries (9), giving up"));
    EXPECT_EQ(Count(ServerLog(), "request software_update"), 8);
}

TEST_F(OnlineCommands, AFailedSendStopsTheUpdate) {
    MakePackage("001.025-RM-025-R");
    StartServer();
    // The simulated reader refuses the kernel file, so the first send fails.
    StartReader({"--refuse", "kernel"});
    const auto run = Lumoctl("online update");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_THAT(run.output, HasSubstr("the update stops here"));
    EXPECT_THAT(run.output, Not(HasSubstr("Successfully downloaded")));
    // No further request follows the failed send.
    EXPECT_EQ(Count(ServerLog(), "request software_update"), 1);
}

TEST_F(OnlineCommands, UploadNamesTheSelfPublishedTitlesAddress) {
    std::ofstream(dir / "page.html") << "<html><body>Page</body></html>";
    for (const auto& [name, owner] :
         {std::pair{"C++ Primer", "[none]"}, std::pair{"Emma", "ann"}}) {
        const auto pack =
            Lumoctl(std::string("edition pack -o '") + (dir / name).string() + ".lx' --title '" +
                    name + "' --author A --username '" + owner + "' --url 'ebook:" + name + "'" +
                    " '" + (dir / "page.html").string() + "'");
        ASSERT_EQ(pack.exitCode, 0) << pack.output;
        ASSERT_EQ(Lumoctl("library add '" + (dir / name).string() + ".lx'").exitCode, 0);
    }
    std::ofstream(dir / "settings.ini", std::ios::app)
        << "[SelfPublishing]\nUploadURL=http://library.example/upload\n";
    const auto run = Lumoctl("online upload 0 1 7");
    EXPECT_THAT(run.output, HasSubstr("0: http://library.example/upload?PATH=%2f"));
    // The path is URL-encoded: %2f for '/', %5b and %5d for the brackets, %2b for '+' and '+' for
    // the space. So "C++ Primer" becomes "C%2b%2b+Primer".
    EXPECT_THAT(run.output, HasSubstr("%2fBooks%2f%5bnone%5d%2fC%2b%2b+Primer.lx\n"));
    EXPECT_THAT(run.output, HasSubstr("1: skipped, not self-published (owner ann)\n"));
    EXPECT_THAT(run.output, HasSubstr("7: no title at this index\n"));

    // A hand-edited address of another scheme once reached the output as one to open.
    std::string settings = lumotest::ReadFile(dir / "settings.ini");
    settings.replace(settings.find("http://library.example/upload"), 29,
                     "file:///home/ann/run.desktop");
    lumotest::WriteFile(dir / "settings.ini", settings);
    const auto refused = Lumoctl("online upload 0");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.output,
                HasSubstr("The upload address (SelfPublishing/UploadURL) is not used: the address "
                          "must start with http:// or https://"));
    // The refused address is not echoed back.
    EXPECT_THAT(refused.output, Not(HasSubstr("file://")));
}

}  // namespace
