#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <string>
#include <string_view>

#include "library/SettingsPaths.h"
#include "library/StartupSettings.h"
#include "library/Translation.h"
#include "lumowriter/MakeLumoEBook.h"
#include "transfers/TransferWorker.h"
#include "ui/MainWindow.h"
#include "ui/OnlineCommands.h"
#include "ui/ProgramSession.h"
#include "ui/ReaderSettingsCommand.h"
#include "ui/ReaderWindowLink.h"
#include "ui/SingleInstance.h"
#include "widgets/ColorScheme.h"
#include "widgets/QtTranslations.h"
#include "widgets/TextConversion.h"
#include "widgets/UserPrompts.h"

namespace {

// The string tables for other languages: $LUMOSHELF_DATA_DIR, else the installed share folder.
QString dataFolder() {
    const QString configured = qEnvironmentVariable("LUMOSHELF_DATA_DIR");
    if (!configured.isEmpty()) return configured;
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../share/lumoshelf");
}

// The user's handbook: beside the program in a build, under share/doc where it is installed.
QString handbookFile() {
    const QDir programs(QCoreApplication::applicationDirPath());
    const QString beside = programs.filePath(QStringLiteral("handbook.html"));
    if (QFileInfo(beside).isFile()) return beside;
    return programs.absoluteFilePath(QStringLiteral("../share/doc/lumoshelf/handbook.html"));
}

// Whether the command line asks only for help or the version.
bool asksOnlyForText(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") break;
        for (const char* option : {"-h", "-?", "--help", "--help-all", "-v", "--version"})
            if (argument == option) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    lumo::StartTranslations();
    QCoreApplication::setApplicationName(programName());
    QCoreApplication::setApplicationVersion(toQString(ProductVersion()));

    // Help and the version need no display: they are written by an application on the offscreen
    // window system, and name the program as it is installed rather than by the path it was
    // started with. Qt's own options (-style, -reverse, -platform...) are taken by QApplication
    // before ours are read.
    std::string shownName = toBytes(programName());
    if (asksOnlyForText(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        argv[0] = shownName.data();
    }
    QApplication app(argc, argv);
    // Installed before the command line is read, so that the help is in the user's language.
    installTranslations(app);
    QCommandLineParser parser;
    parser.setApplicationDescription(QObject::tr(
        "A library manager for the Lumo eBook.\n\n"
        "FILE, when given, is taken in (by the lumoshelf that is running, if one is):\n"
        "  an edition (.lx) is added to the library as a title;\n"
        "  reader software (.lff) is sent to the connected reader;\n"
        "  a job file (.laf) with a \"lumowriter\" section, a web page or text document\n"
        "  (an HTML or text file) or an address (file://, http:// or https://) is built\n"
        "  into an edition, which is added.\n\n"
        "The settings are in $LUMOSHELF_SETTINGS, else\n"
        "$XDG_CONFIG_HOME/lumoshelf/settings.ini; the window layout is kept in\n"
        "$XDG_STATE_HOME/lumoshelf/profile.ini."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QObject::tr("FILE"),
        QObject::tr("An edition, reader software, a job file, a web page or document, or an "
                    "address."),
        QObject::tr("[FILE]"));
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return 2;
    }
    // Writes the help (Qt's options too with --help-all) or the version, and ends.
    parser.process(QCoreApplication::arguments());

    QApplication::setDesktopFileName(QStringLiteral("lumoshelf"));
    followDesktopColorScheme();

    ProgramSession::Options options;
    options.settingsPath = toQString(DefaultSettingsPath());
    options.dataFolder = dataFolder();
    options.handbook = handbookFile();
    if (!parser.positionalArguments().isEmpty())
        options.commandLineFile =
            absoluteCommandLinePath(parser.positionalArguments().front(), QDir::currentPath());

    options.editionConverter = MakeLumoEBook;
    options.editionStop = StopLumoEdition;
    options.editionOutcome = LumoEBookLastOutcome;
    options.editionDescribe = DescribeLumoEBookSource;

    DialogPrompts prompts;
    ProgramSession session(prompts);
    // The worker ends before the session closes the library, and the window's reader side
    // before the worker.
    TransferWorkerOwner worker(toBytes(options.settingsPath));
    ReaderWindowLink reader(*worker, prompts, session.readerHooks());
    switch (session.start(options)) {
        case ProgramSession::Outcome::HandedOver:
            return 0;
        case ProgramSession::Outcome::Stopped:
            return 1;
        case ProgramSession::Outcome::Running:
            break;
    }
    reader.attach(*session.window(), *session.document());
    ReaderSettingsCommand readerSettings(reader, *worker,
                                         *session.window()->readerActions().readerSettings,
                                         *session.window(), prompts);
    OnlineCommands online(*session.window(), *session.document(), *worker, reader, prompts);
    return app.exec();
}
