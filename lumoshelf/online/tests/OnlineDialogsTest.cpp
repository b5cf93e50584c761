// The online dialogs offscreen: Advanced Setup against a settings file, Update Now against
// lumoserver and a simulated reader.
#include <gmock/gmock.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <thread>

#include "library/StringIds.h"
#include "library/StringTable.h"
#include "lumowriter/ReaderSoftware.h"
#include "online/AdvancedSetupDlg.h"
#include "online/LXUpdateDlg.h"
#include "online/ServerSettings.h"
#include "online/WindowCredentials.h"
#include "testing/ChildProcess.h"
#include "testing/ReaderFixture.h"
#include "testing/TestApp.h"
#include "widgets/AppMessageEvent.h"
#include "widgets/AppMessages.h"

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace {

// Stands in for the main window: keeps what the online code posts to it.
class RecordingWindow : public QObject {
public:
    // Only AppMessageEvents are recorded; every other event goes on to QObject::event so ordinary
    // Qt handling still happens. A message whose payload is not a TextPayload is kept with an
    // empty text, so its type still shows in Texts. Returning true marks the message handled.
    bool event(QEvent* event) override {
        const auto* message = dynamic_cast<AppMessageEvent*>(event);
        if (!message) return QObject::event(event);
        const auto* text = dynamic_cast<const TextPayload*>(message->payload());
        received.push_back({message->message(), text ? text->text.toStdString() : ""});
        return true;
    }
    // Keeps the texts of one message type in the order they arrived; an empty vector means nothing
    // of that type came.
    std::vector<std::string> Texts(unsigned message) const {
        std::vector<std::string> texts;
        for (const auto& [type, text] : received)
            if (type == message) texts.push_back(text);
        return texts;
    }
    // Each message as its type and text, in arrival order.
    std::vector<std::pair<unsigned, std::string>> received;
};

// Builds on ReaderFixture for the worker, reader, prompts, folder and widget lookup, and adds a
// lumoserver and a recording main window for the update dialog.
class OnlineDialogsTest : public ReaderFixture {
protected:
    // The packages folder is created here as well, so a test that adds no package still gives
    // lumoserver a folder to serve. An ASSERT failing inside this void helper returns only from
    // the helper, not from the test.
    void StartServer(std::vector<std::string> options) {
        std::filesystem::create_directories(dir / "packages");
        std::vector<std::string> argv = {LUMOSERVER_PATH, "--packages",
                                         (dir / "packages").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        server = std::make_unique<lumotest::ChildProcess>(argv);
        const std::string first = server->ReadLine();
        ASSERT_TRUE(StoreServerUrl(worker->Settings(), first.substr(first.rfind(' ') + 1)));
    }
    // Each package holds a single "kernel" part and is written as packages/<version>.lx, so the
    // server's folder ends up with one file per version.
    void AddPackage(const std::string& version) {
        std::string package, error;
        lumowriter::PackReaderSoftware({{"kernel", lumowriter::SystemImage(version, 1)}}, version,
                                       package, error);
        Write("packages/" + version + ".lx", package);
    }
    // Runs the dialog until finish says it is over, then lets it end as the user would.
    int RunUpdate(CLXUpdateDlg& dialog, const std::function<bool()>& finished,
                  const std::function<void()>& end) {
        // The timer fires inside exec's event loop every 100 ms; after 600 polls (about 60 s) end
        // runs even if finished never turns true, so a stuck update still lets the test go on.
        QTimer poll;
        int waited = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The short-circuit counts a poll only when finished is false.
            if (finished() || ++waited > 600) {
                // Stopping before end means end runs once, even if closing the dialog takes
                // further event-loop turns.
                poll.stop();
                end();
            }
        });
        poll.start(100);
        // The timer was started before exec, so it is already running when exec blocks; the return
        // value is the dialog's result.
        return dialog.exec();
    }
    static QString Log(CLXUpdateDlg& dialog) {
        return Child<QPlainTextEdit>(dialog, "log").toPlainText();
    }

    // The lumoserver process, kept alive until the fixture ends or a test resets it.
    std::unique_ptr<lumotest::ChildProcess> server;
    RecordingWindow mainWindow;
    // Declared after mainWindow, so the window exists when its address is taken here and is
    // destroyed only after this target.
    std::shared_ptr<AppMessageTarget> mainTarget = std::make_shared<AppMessageTarget>(&mainWindow);
};

// The server's and the proxy's credentials answer only their own party, so the window's dialog
// says which of the two asks.
TEST(WindowCredentials, TheDialogSaysWhetherTheServerOrTheProxyAsks) {
    TestApp();
    // The same dialog is checked once for each party, with a fresh window and credentials object
    // every time.
    for (const bool proxy : {false, true}) {
        SCOPED_TRACE(proxy ? "proxy" : "server");
        QWidget window;
        WindowCredentials credentials(&window);
        QString said;
        // Plays the user: every 20 ms it looks for a modal dialog and does nothing until one is
        // shown.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            answer.stop();
            for (const QLabel* label : dialog->findChildren<QLabel*>())
                if (label->text().contains(QStringLiteral(" asks "))) said = label->text();
            // Every line edit gets "pat", so the user and the password fields are both filled.
            for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) edit->setText("pat");
            dialog->accept();
        });
        answer.start(20);
        std::atomic<bool> asked{false}, cancelled{false};
        bool given = false;
        std::string user, password;
        // AskCredentials runs off the main thread, because the main thread has to keep processing
        // events for the answering timer and for any dialog to appear and close.
        std::thread request([&] {
            given = credentials.AskCredentials(proxy, "http://127.0.0.1:3128", user, password,
                                               cancelled);
            asked = true;
        });
        while (!asked) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Joined only after asked is set, so join does not block the event pumping.
        request.join();
        EXPECT_TRUE(given);
        EXPECT_EQ(user, "pat");
        EXPECT_TRUE(said.startsWith(proxy ? "The proxy asks" : "The server asks"))
            << said.toStdString();
        EXPECT_TRUE(said.contains("http://127.0.0.1:3128"));
    }
}

TEST_F(OnlineDialogsTest, AdvancedSetupShowsStoresAndResetsTheServer) {
    StartWithoutReader();
    CLXSettingsStore& settings = worker->Settings();
    settings.WriteString("default.example", "Registration", "Host");
    settings.WriteNumber(80, "Registration", "Port");
    settings.WriteString("/lx_orva.cgi", "Registration", "Script");
    ASSERT_TRUE(StoreServerUrl(settings, "http://now.example:8080/x"));
    // The proxy is stored as not in use, which is why its port field starts disabled.
    StoreProxy(settings, "proxy.example", 3128, false);
    {
        AdvancedSetupDlg dialog(nullptr, settings, prompts);
        EXPECT_EQ(Child<QLineEdit>(dialog, "url").text(), "http://now.example:8080/x");
        EXPECT_EQ(Child<QLineEdit>(dialog, "proxyAddress").text(), "proxy.example");
        EXPECT_EQ(Child<QLineEdit>(dialog, "proxyPort").text(), "3128");
        EXPECT_FALSE(Child<QLineEdit>(dialog, "proxyPort").isEnabled());
        // Checking useProxy is what enables the port field.
        Child<QCheckBox>(dialog, "useProxy").setChecked(true);
        EXPECT_TRUE(Child<QLineEdit>(dialog, "proxyPort").isEnabled());
        // An https address with no port is stored with 443 and marked secure.
        Child<QLineEdit>(dialog, "url").setText("https://secure.example/cgi?k=1");
        dialog.accept();
    }
    ServerSettings stored = ReadServerSettings(settings);
    EXPECT_EQ(ServerAddress(stored), "https://secure.example:443/cgi?k=1");
    EXPECT_TRUE(stored.secure);
    EXPECT_TRUE(stored.useProxy);
    {
        AdvancedSetupDlg dialog(nullptr, settings, prompts);
        // reset refills the fields from the Registration defaults but stores nothing; the stored
        // address stays the https one until accept.
        dialog.reset();
        EXPECT_EQ(Child<QLineEdit>(dialog, "url").text(), "http://default.example:80/lx_orva.cgi");
        EXPECT_EQ(ServerAddress(ReadServerSettings(settings)),
                  "https://secure.example:443/cgi?k=1");
        dialog.accept();
    }
    stored = ReadServerSettings(settings);
    // Accepting after reset stores the default address, turns the proxy off and empties its host.
    EXPECT_EQ(ServerAddress(stored), "http://default.example:80/lx_orva.cgi");
    EXPECT_FALSE(stored.useProxy);
    EXPECT_EQ(stored.proxyHost, "");
    {
        AdvancedSetupDlg dialog(nullptr, settings, prompts);
        // An address with an unusable scheme brings up the kServerUrlUnusable prompt and is not
        // stored, yet the new proxy address typed alongside it is still stored.
        Child<QLineEdit>(dialog, "url").setText("gopher://old.example/");
        Child<QLineEdit>(dialog, "proxyAddress").setText("other.example");
        dialog.accept();
    }
    // ElementsAre with a single title also proves that no earlier step of this test raised a
    // prompt.
    EXPECT_THAT(prompts.titles,
                ElementsAre(QString::fromStdString(LXString(ids::kServerUrlUnusable))));
    EXPECT_EQ(ServerAddress(ReadServerSettings(settings)), "http://default.example:80/lx_orva.cgi");
    EXPECT_EQ(ReadServerSettings(settings).proxyHost, "other.example");
}

// A proxy port outside 1 to 65535 is refused with a message; the dialog stays open and nothing
// is stored. An empty port is the proxy's usual one.
TEST_F(OnlineDialogsTest, AdvancedSetupRefusesAPortThatIsNoPort) {
    StartWithoutReader();
    CLXSettingsStore& settings = worker->Settings();
    ASSERT_TRUE(StoreServerUrl(settings, "http://now.example:8080/x"));
    StoreProxy(settings, "proxy.example", 3128, true);
    // One port above the range, zero, and text that is not a number.
    for (const char* port : {"70000", "0", "port"}) {
        AdvancedSetupDlg dialog(nullptr, settings, prompts);
        Child<QLineEdit>(dialog, "url").setText("http://other.example/");
        Child<QLineEdit>(dialog, "proxyPort").setText(port);
        // open shows the dialog without blocking, so the test can see that a refused accept leaves
        // it visible with the Rejected result it had before.
        dialog.open();
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible()) << port;
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << port;
        // The message quotes the port as it was typed.
        EXPECT_EQ(prompts.told.back(),
                  QString("The proxy port %1 is not a number from 1 to 65535.").arg(port));
        // Closes the refused dialog before the next case makes a new one.
        dialog.reject();
    }
    // Exactly one message per refused port, three in all.
    EXPECT_EQ(prompts.told.size(), 3);
    // Neither the proxy port nor the address typed in a refused dialog reached the settings.
    EXPECT_EQ(ReadServerSettings(settings).proxyPort, 3128u);
    EXPECT_EQ(ServerAddress(ReadServerSettings(settings)), "http://now.example:8080/x");
    {
        AdvancedSetupDlg dialog(nullptr, settings, prompts);
        // An empty port is accepted with no message and stored as 0.
        Child<QLineEdit>(dialog, "proxyPort").clear();
        dialog.accept();
    }
    EXPECT_EQ(ReadServerSettings(settings).proxyPort, 0u);
    EXPECT_EQ(prompts.told.size(), 3);
}

// A proxy in use needs the name or number of a computer: an address with a blank in it (which
// the update would later take for a server it cannot find) is refused at OK, and a port typed
// after the name is taken as the proxy's port.
TEST_F(OnlineDialogsTest, AdvancedSetupTakesOnlyAProxyAddressThatNamesAComputer) {
    StartWithoutReader();
    CLXSettingsStore& settings = worker->Settings();
    // address and port are what is typed; taken says whether OK is accepted, and host and
    // storedPort are what must then be stored.
    struct Case {
        const char* address;
        const char* port;
        bool taken;
        const char* host;
        unsigned storedPort;
    };
    // A port written in the address is taken as the proxy's port; it may repeat the port field but
    // not differ from it, as 8080 against 3128 is refused. A scheme and a trailing slash are
    // dropped, and an IPv6 address keeps its brackets.
    const Case cases[] = {
        {"my proxy:8080", "", false, "", 0},
        {"proxy.example/cache", "", false, "", 0},
        {"", "", false, "", 0},
        {"proxy.example:8080", "3128", false, "", 0},
        {"proxy.example:8080", "", true, "proxy.example", 8080},
        {"http://Proxy-1.example:3128/", "3128", true, "Proxy-1.example", 3128},
        {"[::1]:8888", "", true, "[::1]", 8888},
        {"10.0.0.2", "80", true, "10.0.0.2", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Resets the stored proxy before each case, off and with port 1, so a refusal shows as
        // these values left unchanged.
        StoreProxy(settings, "before.example", 1, false);
        // The message count before this case; taken cases must add none, refused ones exactly one.
        const qsizetype told = prompts.told.size();
        AdvancedSetupDlg dialog(nullptr, settings, prompts);
        Child<QLineEdit>(dialog, "url").setText("http://now.example/x");
        Child<QCheckBox>(dialog, "useProxy").setChecked(true);
        Child<QLineEdit>(dialog, "proxyAddress").setText(c.address);
        Child<QLineEdit>(dialog, "proxyPort").setText(c.port);
        dialog.open();
        dialog.accept();
        // Read straight after accept, whether or not it was taken.
        const ServerSettings stored = ReadServerSettings(settings);
        if (c.taken) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(prompts.told.size(), told);
            EXPECT_EQ(stored.proxyHost, c.host);
            EXPECT_EQ(stored.proxyPort, c.storedPort);
            EXPECT_TRUE(stored.useProxy);
        } else {
            EXPECT_TRUE(dialog.isVisible());
            // ASSERT stops this case before back() is read if no message came.
            ASSERT_EQ(prompts.told.size(), told + 1);
            EXPECT_THAT(prompts.told.back().toStdString(), HasSubstr("proxy"));
            EXPECT_EQ(stored.proxyHost, "before.example");
            EXPECT_FALSE(stored.useProxy);
            // Closes the refused dialog before the next case.
            dialog.reject();
        }
    }
}

TEST_F(OnlineDialogsTest, UpdateNowTakesTheReaderForwardAndEndsWithThePage) {
    // Two packages, one version apart, for the server to offer in turn.
    AddPackage("001.025-RM-025-R");
    AddPackage("001.026-RM-026-R");
    StartReader();
    StartServer({});
    // The dialog posts its messages to mainTarget, so they land in mainWindow.
    CLXUpdateDlg dialog(nullptr, *worker, prompts, mainTarget, "9.9.9");
    auto& cancel = Child<QPushButton>(dialog, "cancel");
    EXPECT_EQ(dialog.windowTitle(), "Update Now");
    // The update is over when the cancel button shows the kDone text; clicking it then closes the
    // dialog with Rejected.
    const int result = RunUpdate(
        dialog, [&] { return cancel.text() == LXString(ids::kDone).c_str(); },
        [&] { cancel.click(); });
    EXPECT_EQ(result, QDialog::Rejected);
    const QString log = Log(dialog);
    // Two sends in the log, with the reader finishing on the second package's version.
    EXPECT_EQ(log.count("Sending Software Update to your Lumo eBook"), 2) << log.toStdString();
    EXPECT_THAT(log.toStdString(), HasSubstr("Current Version (001.025-RM-025-R)"));
    EXPECT_THAT(log.toStdString(), HasSubstr("Update finished"));
    EXPECT_THAT(Child<QLabel>(dialog, "status").text().toStdString(), EndsWith(": Done"));
    EXPECT_EQ(reader->Settings().firmware, "001.026-RM-026-R");
    // Exactly one page is opened in the main window, the server's "/finished" page.
    EXPECT_THAT(mainWindow.Texts(WM_APP_OPEN_URL), ElementsAre(EndsWith("/finished")));
    EXPECT_FALSE(worker->IsFirmwareMode());
    // Any prompt raised during the update would be listed in the failure text.
    EXPECT_TRUE(prompts.told.isEmpty()) << prompts.told.join(" | ").toStdString();
}

TEST_F(OnlineDialogsTest, APageWithNothingSentClosesTheDialogByItself) {
    StartReader();
    // With --only-url the server answers with a page only, so nothing is sent to the reader.
    StartServer({"--only-url"});
    CLXUpdateDlg dialog(nullptr, *worker, prompts, mainTarget, "9.9.9");
    // finished never turns true, so Accepted can only come from the dialog closing itself; the
    // fallback reject after 60 s would give Rejected.
    const int result = RunUpdate(
        dialog, [] { return false; }, [&] { dialog.reject(); });
    EXPECT_EQ(result, QDialog::Accepted);
    // The page message can arrive after exec has returned, so events are pumped until it is seen.
    EXPECT_TRUE(PumpUntil([&] { return !mainWindow.Texts(WM_APP_OPEN_URL).empty(); }));
    EXPECT_THAT(mainWindow.Texts(WM_APP_OPEN_URL), ElementsAre(EndsWith("/finished")));
    EXPECT_EQ(Log(dialog).count("Sending Software Update"), 0);
}

TEST_F(OnlineDialogsTest, AFailedSendStopsTheUpdate) {
    AddPackage("001.025-RM-025-R");
    // In this setup the send of the package is expected to fail and leave the reader on its
    // starting version.
    StartReader({"kernel"});
    StartServer({});
    CLXUpdateDlg dialog(nullptr, *worker, prompts, mainTarget, "9.9.9");
    RunUpdate(
        dialog, [&] { return Log(dialog).contains("the update stops here"); },
        [&] { dialog.reject(); });
    EXPECT_THAT(Log(dialog).toStdString(), HasSubstr("the update stops here"));
    // A single contact shows that the update asked the server for nothing more after the failure.
    EXPECT_EQ(Log(dialog).count("Contacting server"), 1);
    EXPECT_EQ(prompts.told.size(), 1);  // the progress dialog's transfer error
    EXPECT_EQ(reader->Settings().firmware, "001.024-RM-024-R");
    EXPECT_TRUE(mainWindow.Texts(WM_APP_OPEN_URL).empty());
}

}  // namespace
