// The whole window, as the program puts it together, against a simulated reader that misbehaves:
// sends, title reads, reader settings and software updates go on while the reader's line loses,
// changes and paces bytes and the reader is unplugged and plugged in at random moments; every box
// and dialog that opens is answered with one of its buttons, chosen at random. A fixed number of
// rounds from a fixed seed; the run fails when the window crashes (or the sanitizer stops it),
// when it does not come back to a ready reader with nothing left open or running, or when the
// library it saved does not open again with every card.
//   lumoshelf_window_soak [--seed N] [--rounds N]
#include <signal.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "DemoLibrary.h"
#include "library/LXLibraryDoc.h"
#include "lumowriter/ReaderSoftware.h"
#include "online/LXUpdateDlg.h"
#include "online/ServerSettings.h"
#include "settings/LXConfigSheet.h"
#include "testing/ChildProcess.h"
#include "transfers/LXProgressDlg.h"
#include "transfers/TransferWorker.h"
#include "ui/LibListView.h"
#include "ui/MainWindow.h"
#include "ui/OnlineCommands.h"
#include "ui/ProgramSession.h"
#include "ui/ReaderSettingsCommand.h"
#include "ui/ReaderWindowLink.h"
#include "ui/TitleListModel.h"
#include "widgets/TextConversion.h"
#include "widgets/UserPrompts.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTitles = 8;
// Two readers take turns in the cradle, each with the same two titles and markups of its own.
constexpr const char* kReaderId = "SOAK-READER";
constexpr const char* kOtherReaderId = "SOAK-READER-2";
constexpr int kTitlesWithMarkups = 2;
constexpr qint64 kSettleLimitMs = 120000;

struct SoakOptions {
    std::uint64_t seed = 20;
    int rounds = 30;
};

std::optional<SoakOptions> ParseOptions(const QStringList& arguments) {
    SoakOptions options;
    for (int i = 1; i < arguments.size(); ++i) {
        bool ok = i + 1 < arguments.size();
        if (arguments[i] == "--seed" && ok) {
            options.seed = arguments[++i].toULongLong(&ok);
        } else if (arguments[i] == "--rounds" && ok) {
            options.rounds = arguments[++i].toInt(&ok);
        } else {
            ok = false;
        }
        if (!ok) return std::nullopt;
    }
    return options;
}

QElapsedTimer& SoakClock() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock;
}

void Say(const QString& line) {
    std::printf("%7.1f s  %s\n", SoakClock().elapsed() / 1000.0, qPrintable(line));
    std::fflush(stdout);
}

// Where a reader keeps its files: a flash folder of its own.
fs::path FlashOf(const fs::path& folder, const std::string& readerId) {
    return folder / ("flash-" + readerId);
}

// What a reader's markups hold, so that they tell whose they are.
std::string MarkupsOf(const std::string& readerId) { return "annotations of " + readerId; }

// The simulated reader as a program of its own: unplugging kills it, plugging in starts a reader
// (the same or the other one) on the same link, with its own flash and a line of the chosen kind.
class Cradle {
public:
    Cradle(fs::path folder, fs::path link) : folder_(std::move(folder)), link_(std::move(link)) {}

    void plugIn(const std::string& readerId, const std::vector<std::string>& line,
                std::uint64_t seed) {
        std::vector<std::string> argv = {LUMOSIM_PROGRAM,
                                         "--flash",
                                         FlashOf(folder_, readerId).string(),
                                         "--link",
                                         link_.string(),
                                         "--id",
                                         readerId,
                                         "--restart-on-update",
                                         "--seed",
                                         std::to_string(seed)};
        argv.insert(argv.end(), line.begin(), line.end());
        reader_ = std::make_unique<lumotest::ChildProcess>(argv);
        reader_->ReadLine();  // its device path: the link is there
    }
    void unplug() {
        if (!reader_) return;
        ::kill(reader_->Pid(), SIGKILL);
        reader_.reset();
    }
    bool pluggedIn() const { return reader_ != nullptr; }

private:
    fs::path folder_;
    fs::path link_;
    std::unique_ptr<lumotest::ChildProcess> reader_;
};

// The library as the next start opens it, without a window.
class QuietLibraryUi : public ILXLibraryUI {
public:
    void ShowMessage(const std::string&, const std::string& text, Icon) override {
        messages.push_back(text);
    }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    void UpdateAllViews(int, const CLXCard*) override {}
    std::vector<std::string> messages;
};

class Soak : public QObject {
public:
    explicit Soak(const SoakOptions& options)
        : options_(options),
          random_(options.seed),
          cradle_(library_.path(".").toStdString(), library_.path("cradle").toStdString()) {
        for (const char* reader : {kReaderId, kOtherReaderId})
            fs::create_directories(FlashOf(library_.path(".").toStdString(), reader));
        fs::create_directories(library_.path("packages").toStdString());
        for (int i = 0; i < kTitles; ++i) {
            const std::string name = "Title " + std::to_string(i);
            library_.edition(library_.autoAddDir() + QString("/title%1.lx").arg(i), name,
                             "Author " + std::to_string(i % 3), "soak", "Fiction",
                             std::uniform_int_distribution<size_t>(1000, 40000)(random_));
        }
        std::string package, error;
        lumowriter::PackReaderSoftware(
            {{"kernel", lumowriter::SystemImage(std::string(20000, 'k'), 1)}}, "001.025-RM-025-R",
            package, error);
        std::ofstream(library_.path("packages/soak-001.025.lx").toStdString(), std::ios::binary)
            << package;
        // The cradle is COM1, as the serial port dialog offers it, so that its OK keeps it.
        library_.settings.WriteString("COM1", "DataComm", "ComPort");
        library_.settings.WriteString(library_.path("cradle").toStdString(), "DataComm", "COM1");
        library_.settings.WriteNumber(2, kReaderId, "Upload Markups");
        library_.settings.WriteNumber(2, kOtherReaderId, "Upload Markups");
    }

    int run() {
        Say(QString("window soak: seed %1, %2 rounds").arg(options_.seed).arg(options_.rounds));
        server_ = std::make_unique<lumotest::ChildProcess>(std::vector<std::string>{
            LUMOSERVER_PROGRAM, "--packages", library_.path("packages").toStdString()});
        const std::string first = server_->ReadLine();
        StoreServerUrl(library_.settings, first.substr(first.rfind(' ') + 1));

        answerer_.setInterval(100);
        connect(&answerer_, &QTimer::timeout, this, &Soak::answerBoxes);
        answerer_.start();
        if (!openWindow()) return 1;
        putTitlesWithMarkupsOnTheReaders();
        cradle_.plugIn(kReaderId, {}, options_.seed);
        QTimer::singleShot(2000, this, &Soak::nextRound);
        const int result = QApplication::exec();
        answerer_.stop();
        closeWindow();
        cradle_.unplug();
        server_.reset();
        if (result != 0) return result;
        return libraryOpensWithEveryCard() ? 0 : 1;
    }

private:
    bool openWindow() {
        session_ = std::make_unique<ProgramSession>(prompts_);
        worker_ = std::make_unique<TransferWorkerOwner>(toBytes(library_.settingsPath()));
        link_ = std::make_unique<ReaderWindowLink>(**worker_, prompts_, session_->readerHooks());
        ProgramSession::Options options;
        options.settingsPath = library_.settingsPath();
        if (session_->start(options) != ProgramSession::Outcome::Running) {
            Say("the window did not start");
            return false;
        }
        link_->attach(window(), *session_->document());
        readerSettings_ = std::make_unique<ReaderSettingsCommand>(
            *link_, **worker_, *window().readerActions().readerSettings, window(), prompts_);
        online_ = std::make_unique<OnlineCommands>(window(), *session_->document(), **worker_,
                                                   *link_, prompts_);
        cards_ = session_->document()->GetCardCount();
        Say(QString("library open with %1 titles").arg(cards_));
        return cards_ == kTitles;
    }

    // Each reader holds the first titles under the names the library gives them, with
    // annotations that say whose they are.
    void putTitlesWithMarkupsOnTheReaders() {
        for (const char* reader : {kReaderId, kOtherReaderId}) {
            const fs::path flash = FlashOf(library_.path(".").toStdString(), reader);
            for (int i = 0; i < kTitlesWithMarkups; ++i) {
                const fs::path edition = session_->document()->CardAt(i).storedPath;
                fs::copy_file(edition, flash / edition.filename(),
                              fs::copy_options::overwrite_existing);
                std::ofstream(flash / edition.filename().replace_extension(".la"))
                    << MarkupsOf(reader);
            }
        }
    }

    // In the order the program's main ends them.
    void closeWindow() {
        online_.reset();
        readerSettings_.reset();
        link_.reset();
        worker_.reset();
        session_.reset();
    }

    MainWindow& window() const { return *session_->window(); }

    int chance(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    std::vector<std::string> randomLine() {
        static const std::vector<std::vector<std::string>> lines = {
            {},
            {"--pace"},
            {"--drop", "0.0005"},
            {"--corrupt", "0.0005"},
            {"--pace", "--drop", "0.0003", "--corrupt", "0.0003"},
            {"--pace", "--speeds", "4"},
        };
        return lines[static_cast<size_t>(chance(0, int(lines.size()) - 1))];
    }

    void plugIn() {
        const char* reader = chance(0, 2) == 0 ? kOtherReaderId : kReaderId;
        const std::vector<std::string> line = randomLine();
        QString described;
        for (const std::string& word : line) described += ' ' + QString::fromStdString(word);
        Say(QString("plug in %1,").arg(reader) +
            (described.isEmpty() ? QString(" a clean line") : described));
        cradle_.plugIn(reader, line, random_());
    }

    void nextRound() {
        if (round_ == options_.rounds) {
            finish();
            return;
        }
        ++round_;
        server_->Output();  // its log of requests, so that its pipe never fills
        if (!cradle_.pluggedIn() && chance(0, 1) == 0) plugIn();
        const int roundMs = chance(1500, 9000);
        if (cradle_.pluggedIn() && chance(0, 3) == 0) {
            QTimer::singleShot(chance(0, roundMs), this, [this] {
                if (!cradle_.pluggedIn()) return;
                Say("unplug the reader");
                cradle_.unplug();
            });
        }
        startCommand();
        QTimer::singleShot(roundMs, this, &Soak::nextRound);
    }

    void startCommand() {
        const ReaderActions& reader = window().readerActions();
        QAction* command = nullptr;
        QString name;
        switch (chance(0, 5)) {
            case 0:
            case 1:
                selectRandomTitles();
                command = reader.send;
                name = "send";
                break;
            case 2:
                command = reader.readTitles;
                name = "read titles";
                break;
            case 3:
                command = reader.readerSettings;
                name = "reader settings";
                break;
            case 4:
                command = window().onlineActions().softwareUpdate;
                name = "software update";
                break;
            default:
                command = reader.serialPort;
                name = "serial port";
                break;
        }
        const bool enabled = command->isEnabled() && !QApplication::activeModalWidget();
        Say(QString("round %1: %2%3").arg(round_).arg(name, enabled ? "" : " (not now)"));
        if (enabled) QMetaObject::invokeMethod(command, &QAction::trigger, Qt::QueuedConnection);
    }

    void selectRandomTitles() {
        CLibListView& list = window().listView();
        list.clearSelection();
        const int rows = list.titleModel().rowCount();
        for (int n = chance(1, 3); n > 0 && rows > 0; --n) {
            list.selectionModel()->select(list.titleModel().index(chance(0, rows - 1), 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // How long the user looks at a box or dialog before pressing a button.
    int patience(QWidget* modal) {
        if (qobject_cast<CLXUpdateDlg*>(modal)) return chance(2000, 25000);
        if (qobject_cast<QMessageBox*>(modal)) return chance(100, 800);
        return chance(200, 1500);
    }

    // The sheet's OK sends what the user changed: a page is chosen and something on it changed.
    void changeSomething(CLXConfigSheet& sheet) {
        auto* pages = sheet.findChild<QTabWidget*>("pages");
        pages->setCurrentIndex(chance(0, 2));
        if (auto* timeout = sheet.findChild<QSpinBox*>("autoTimeout");
            timeout && timeout->isVisible())
            timeout->setValue(chance(1, 99));
        if (auto* styles = sheet.findChild<QComboBox*>("dateStyle");
            styles && styles->isVisible()) {
            styles->setCurrentIndex(chance(0, styles->count() - 1));
            emit styles->activated(styles->currentIndex());
        }
    }

    void answerBoxes() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != looking_) {
            looking_ = modal;
            if (modal) {
                answerAt_ = QDateTime::currentMSecsSinceEpoch() + patience(modal);
                if (auto* sheet = qobject_cast<CLXConfigSheet*>(modal)) changeSomething(*sheet);
            }
            return;
        }
        if (!modal || QDateTime::currentMSecsSinceEpoch() < answerAt_) return;
        QList<QPushButton*> buttons;
        for (QPushButton* button : modal->findChildren<QPushButton*>()) {
            // The search for the reader probes the machine's own serial ports: not here.
            if (button->isVisible() && button->isEnabled() && button->objectName() != "locate")
                buttons << button;
        }
        looking_ = nullptr;
        if (buttons.isEmpty()) return;
        QPushButton* chosen = buttons[chance(0, int(buttons.size()) - 1)];
        Say(QString("  %1: press \"%2\"").arg(modal->windowTitle(), chosen->text()));
        // Pressed from the event loop, not from here: a button may open a dialog of its own,
        // whose boxes this timer answers in turn.
        QMetaObject::invokeMethod(chosen, &QPushButton::click, Qt::QueuedConnection);
    }

    bool settled() {
        if (QApplication::activeModalWidget() || !prompts_.queue().isEmpty()) return false;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<CLXProgressDlg*>(widget) && widget->isVisible()) return false;
        return (*worker_)->IsIdle() && window().readerStatePane().text().endsWith("ready");
    }

    // The reader comes back on a clean line; the window must end ready for it, with every box
    // answered and no job left.
    void finish() {
        if (!cradle_.pluggedIn()) cradle_.plugIn(kReaderId, {}, random_());
        Say("the rounds are over: waiting for the window to settle");
        auto* clock = new QElapsedTimer;
        clock->start();
        auto* check = new QTimer(this);
        connect(check, &QTimer::timeout, this, [this, check, clock] {
            if (settled()) {
                Say(QString("settled after %1 s: %2")
                        .arg(clock->elapsed() / 1000.0)
                        .arg(window().readerStatePane().text()));
                check->stop();
                delete clock;
                QApplication::exit(0);
            } else if (clock->elapsed() > kSettleLimitMs) {
                Say("the window did not settle: reader \"" + window().readerStatePane().text() +
                    "\", jobs idle " + ((*worker_)->IsIdle() ? "yes" : "no") + ", box open " +
                    (QApplication::activeModalWidget() ? "yes" : "no"));
                check->stop();
                delete clock;
                QApplication::exit(1);
            }
        });
        check->start(250);
    }

    bool libraryOpensWithEveryCard() {
        QuietLibraryUi ui;
        CLXLibraryDoc document(library_.settings, ui);
        const std::string path = toBytes(library_.libraryDir() + "/library.lxl");
        if (!document.OnOpenDocument(path)) {
            Say("the library did not open again");
            return false;
        }
        int present = 0;
        for (int i = 0; i < document.GetCardCount(); ++i) {
            CLXCard card = document.GetCard(i);
            present += card.CheckPresence();
        }
        Say(QString("the library opens again with %1 of %2 titles, %3 with their files")
                .arg(document.GetCardCount())
                .arg(cards_)
                .arg(present));
        return document.GetCardCount() == cards_ && present == cards_ &&
               markupsAreTheirReaders(document);
    }

    // Every markup lies in the folder of the reader it came from and holds that reader's words.
    bool markupsAreTheirReaders(const CLXLibraryDoc& document) {
        const fs::path books = toBytes(library_.libraryDir() + "/Books");
        int markups = 0;
        for (int i = 0; i < document.GetCardCount(); ++i) {
            for (const CLXMarkup& markup : document.CardAt(i).markups) {
                ++markups;
                const fs::path path = markup.path;
                std::ifstream file(path);
                const std::string held((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
                if (path.parent_path() != books / markup.readerId ||
                    held != MarkupsOf(markup.readerId)) {
                    Say(QString("the markup %1 of reader %2 holds \"%3\"")
                            .arg(QString::fromStdString(path.string()),
                                 QString::fromStdString(markup.readerId),
                                 QString::fromStdString(held)));
                    return false;
                }
            }
        }
        Say(QString("%1 markups, each in its reader's folder").arg(markups));
        return true;
    }

    SoakOptions options_;
    std::mt19937_64 random_;
    DemoLibrary library_;
    Cradle cradle_;
    std::unique_ptr<lumotest::ChildProcess> server_;
    DialogPrompts prompts_;
    std::unique_ptr<ProgramSession> session_;
    std::unique_ptr<TransferWorkerOwner> worker_;
    std::unique_ptr<ReaderWindowLink> link_;
    std::unique_ptr<ReaderSettingsCommand> readerSettings_;
    std::unique_ptr<OnlineCommands> online_;
    int cards_ = 0;
    int round_ = 0;
    QTimer answerer_;
    QPointer<QWidget> looking_;
    qint64 answerAt_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::optional<SoakOptions> options = ParseOptions(QApplication::arguments());
    if (!options) {
        std::fprintf(stderr, "usage: %s [--seed N] [--rounds N]\n", argv[0]);
        return 2;
    }
    Soak soak(*options);
    const int result = soak.run();
    Say(result == 0 ? "window soak passed" : "window soak FAILED");
    return result;
}
