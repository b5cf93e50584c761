// The whole window, as the program puts it together, against a simulated reader that misbehaves:
// sends, title reads, reader settings and software updates go on while the reader's line loses,
// changes and paces bytes and the reader is unplugged and plugged in at random moments; titles
// and categories are deleted, deletions taken back and titles imported while the library's saves
// fail for a while now and then; every box and dialog that opens is answered with one of its
// buttons, chosen at random, after the window was resized under it. A fixed number of rounds from
// a fixed seed; the run fails when the window crashes (or the sanitizer stops it), when it does
// not come back to a ready reader with nothing left open or running, or when the library it saved
// does not open again with the titles the window showed last, each with its file where it had
// one.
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
#include <QTreeWidgetItemIterator>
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
#include "ui/CategoryTree.h"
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
constexpr int kSpareTitles = 3;
constexpr const char* kReaderId = "SOAK-READER";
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

// The simulated reader as a program of its own: unplugging kills it, plugging in starts it
// again on the same link, with the same flash and a line of the chosen kind.
class Cradle {
public:
    Cradle(fs::path flash, fs::path link) : flash_(std::move(flash)), link_(std::move(link)) {}

    void plugIn(const std::vector<std::string>& line, std::uint64_t seed) {
        std::vector<std::string> argv = {
            LUMOSIM_PROGRAM, "--flash", flash_.string(),       "--link", link_.string(),
            "--id",          kReaderId, "--restart-on-update", "--seed", std::to_string(seed)};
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
    fs::path flash_;
    fs::path link_;
    std::unique_ptr<lumotest::ChildProcess> reader_;
};

// The library's saves fail while a folder stands where the library file is renamed to, as they
// would in a read-only library folder (which the root user could still write).
class SaveBlocker {
public:
    explicit SaveBlocker(fs::path libraryFile) : file_(std::move(libraryFile)) {}
    ~SaveBlocker() { unblock(); }
    void block() {
        if (blocked_) return;
        fs::rename(file_, kept());
        fs::create_directories(file_ / "in the way");
        blocked_ = true;
    }
    void unblock() {
        if (!blocked_) return;
        fs::remove_all(file_);
        fs::rename(kept(), file_);
        blocked_ = false;
    }
    bool blocked() const { return blocked_; }

private:
    fs::path kept() const { return fs::path(file_.string() + ".kept"); }
    fs::path file_;
    bool blocked_ = false;
};

// A title as the window's library holds it: who it is, and whether its file is there.
struct TitleState {
    std::string identity;
    bool present = false;
    bool operator==(const TitleState&) const = default;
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
          cradle_(library_.path("flash").toStdString(), library_.path("cradle").toStdString()) {
        fs::create_directories(library_.path("flash").toStdString());
        fs::create_directories(library_.path("packages").toStdString());
        for (int i = 0; i < kTitles + kSpareTitles; ++i) {
            const std::string name = "Title " + std::to_string(i);
            // The spare titles wait in a folder of their own, to be imported (again and again).
            const QString folder = i < kTitles ? library_.autoAddDir() : library_.path("spare");
            library_.edition(folder + QString("/title%1.lx").arg(i), name,
                             "Author " + std::to_string(i % 3), "soak",
                             i % 2 ? "Fiction" : "Travel",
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
    }

    int run() {
        Say(QString("window soak: seed %1, %2 rounds").arg(options_.seed).arg(options_.rounds));
        server_ = std::make_unique<lumotest::ChildProcess>(std::vector<std::string>{
            LUMOSERVER_PROGRAM, "--packages", library_.path("packages").toStdString()});
        const std::string first = server_->ReadLine();
        StoreServerUrl(library_.settings, first.substr(first.rfind(' ') + 1));
        cradle_.plugIn({}, options_.seed);

        answerer_.setInterval(100);
        connect(&answerer_, &QTimer::timeout, this, &Soak::answerBoxes);
        answerer_.start();
        if (!openWindow()) return 1;
        QTimer::singleShot(2000, this, &Soak::nextRound);
        const int result = QApplication::exec();
        answerer_.stop();
        saves_.unblock();
        lastSeen_ = titlesOf(*session_->document());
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
        const std::vector<std::string> line = randomLine();
        QString described;
        for (const std::string& word : line) described += ' ' + QString::fromStdString(word);
        Say("plug in the reader," + (described.isEmpty() ? QString(" a clean line") : described));
        cradle_.plugIn(line, random_());
    }

    void nextRound() {
        if (round_ == options_.rounds) {
            finish();
            return;
        }
        ++round_;
        server_->Output();  // its log of requests, so that its pipe never fills
        if (!cradle_.pluggedIn() && chance(0, 1) == 0) plugIn();
        if (chance(0, 3) == 0) {
            Say(saves_.blocked() ? "the library's saves work again" : "the library's saves fail");
            saves_.blocked() ? saves_.unblock() : saves_.block();
        }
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

    QAction* libraryAction(const char* name) const {
        return window().findChild<QAction*>(QLatin1String(name));
    }

    void startCommand() {
        const ReaderActions& reader = window().readerActions();
        QAction* command = nullptr;
        QString name;
        switch (chance(0, 12)) {
            case 6:
            case 7:
                selectRandomTitles();
                name = chance(0, 1) ? "deleteTitles" : "deleteFiles";
                command = libraryAction(name.toLatin1().constData());
                break;
            case 8:
                name = "undo";
                command = libraryAction("undo");
                break;
            case 9: {
                const bool now = !QApplication::activeModalWidget();
                Say(QString("round %1: import%2").arg(round_).arg(now ? "" : " (not now)"));
                if (now)
                    QMetaObject::invokeMethod(
                        &window(), [this] { window().importPaths({library_.path("spare")}); },
                        Qt::QueuedConnection);
                return;
            }
            case 10:
                selectRandomCategory();
                name = "deleteCategory";
                command = libraryAction("deleteCategory");
                break;
            case 11:
                name = "newCategory";
                command = libraryAction("newCategory");
                break;
            case 12:
                selectRandomTitles();
                name = "categorise";
                command = libraryAction("categorise");
                break;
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

    void selectRandomCategory() {
        auto* tree = window().findChild<CategoryTree*>("categoryTree");
        std::vector<QTreeWidgetItem*> items;
        for (QTreeWidgetItemIterator item(tree); *item; ++item) items.push_back(*item);
        if (items.empty()) return;
        QTreeWidgetItem* chosen = items[size_t(chance(0, int(items.size()) - 1))];
        tree->setCurrentItem(chosen);
        chosen->setSelected(true);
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
                // The window paints under the box, every row it shows.
                window().resize(chance(500, 1100), chance(350, 800));
                window().repaint();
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
        if (!cradle_.pluggedIn()) cradle_.plugIn({}, random_());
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

    // Each title as the document holds it, whether its file is there judged by the disk.
    static std::vector<TitleState> titlesOf(const CLXLibraryDoc& document) {
        std::vector<TitleState> titles;
        for (int i = 0; i < document.GetCardCount(); ++i) {
            CLXCard card = document.GetCard(i);
            titles.push_back({card.IdentityKey(), card.CheckPresence() != 0});
        }
        return titles;
    }

    bool libraryOpensWithEveryCard() {
        QuietLibraryUi ui;
        CLXLibraryDoc document(library_.settings, ui);
        const std::string path = toBytes(library_.libraryDir() + "/library.lxl");
        if (!document.OnOpenDocument(path)) {
            Say("the library did not open again");
            return false;
        }
        const std::vector<TitleState> titles = titlesOf(document);
        const auto present = [](const std::vector<TitleState>& states) {
            return std::count_if(states.begin(), states.end(),
                                 [](const TitleState& title) { return title.present; });
        };
        Say(QString("the library opens again with %1 titles, %2 with their files; the window "
                    "showed %3, %4 with their files")
                .arg(titles.size())
                .arg(present(titles))
                .arg(lastSeen_.size())
                .arg(present(lastSeen_)));
        return titles == lastSeen_;
    }

    SoakOptions options_;
    std::mt19937_64 random_;
    DemoLibrary library_;
    SaveBlocker saves_{toBytes(library_.libraryDir() + "/library.lxl")};
    std::vector<TitleState> lastSeen_;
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
