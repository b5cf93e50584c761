/*
 * start runs one program start in a fixed order. It sets up the locale and translations, runs the
 * single-instance check, opens the settings and the profile, and finds the library. Then it builds
 * the document, its UI helpers and the main window, wires the signals, starts the reader
 * connection, opens the library and shows the window. Each early return reports its Outcome, and
 * the user is told why except when the request was handed over. The session owns all of these
 * objects, and the destructor removes the window before the document is closed.
 */
#include "ui/ProgramSession.h"

#include <QAction>
#include <clocale>

#include "library/LXLibraryDoc.h"
#include "library/SettingsPaths.h"
#include "library/SettingsStore.h"
#include "library/StartupSettings.h"
#include "library/StringTable.h"
#include "library/Translation.h"
#include "ui/EditionWindowUi.h"
#include "ui/LibraryWindowUi.h"
#include "ui/MainWindow.h"
#include "ui/PreferencesDialog.h"
#include "ui/SingleInstance.h"
#include "widgets/TextConversion.h"
#include "widgets/UiStrings.h"
#include "widgets/UserPrompts.h"

ProgramSession::ProgramSession(UserPrompts& prompts) : prompts_(prompts) {}

// The window refers to the document, so it is destroyed before OnCloseDocument runs.
ProgramSession::~ProgramSession() {
    window_.reset();
    if (document_) document_->OnCloseDocument();
}

ProgramSession::Outcome ProgramSession::start(const Options& options) {
    // The empty name takes the locale from the environment. This must come before
    // StartTranslations and before the string overrides that look up CurrentLanguageCode.
    std::setlocale(LC_ALL, "");
    // Where the user's locale is not installed, that gave the C locale, in which gettext speaks
    // English whatever language the user chose.
    lumo::StartTranslations();
    CLXStringTable::Instance().LoadOverrides(toBytes(options.dataFolder), CurrentLanguageCode());

    // The instance key comes from the settings path.
    instance_ = std::make_unique<SingleInstance>(instanceKey(options.settingsPath));
    // HandedOver ends quietly, Unanswered tells the user and stops, and only Primary goes on to
    // build anything.
    switch (instance_->start(options.commandLineFile, options.handOverPatience)) {
        case SingleInstance::Role::HandedOver:
            return Outcome::HandedOver;
        case SingleInstance::Role::Unanswered:
            tellUnanswered(options.commandLineFile);
            return Outcome::Stopped;
        case SingleInstance::Role::Primary:
            break;
    }

    settings_ = std::make_unique<CLXSettingsStore>(toBytes(options.settingsPath));
    WriteInstallDefaults(*settings_);
    WriteStartupDefaults(*settings_);
    // A failed write of the defaults is reported, but the start goes on with the settings as they
    // are.
    if (const std::string problem = settings_->WriteProblem(); !problem.empty())
        prompts_.tell(programName(),
                      QObject::tr("lumoshelf could not save its settings: %1. It goes on with the "
                                  "settings as they are.")
                          .arg(toQString(problem)),
                      UserPrompts::Icon::Exclamation);
    const std::string profilePath = ProfilePath();
    // The old profile is taken over before the profile store opens profilePath, so the store reads
    // what was taken over.
    TakeOverOldProfile(OldProfilePathFor(settings_->Path()), profilePath);
    profile_ = std::make_unique<CLXSettingsStore>(profilePath);

    const LibraryLocation location = FindLibraryLocation(*settings_);
    // When FindLibraryLocation reports a nonzero error the start stops. The settings' read problem
    // is added to the message only when it is not empty.
    if (location.error != 0) {
        const std::string problem = settings_->ReadProblem();
        prompts_.tell(programName(),
                      uiMessage(location.error) +
                          (problem.empty() ? QString() : " " + QString::fromStdString(problem)),
                      UserPrompts::Icon::Stop);
        return Outcome::Stopped;
    }

    documentUi_ = std::make_unique<LibraryWindowUi>(prompts_);
    // The document is built before the window, which takes a reference to it. ReadAhead is called
    // before the window is constructed.
    document_ =
        std::make_unique<CLXLibraryDoc>(*settings_, *documentUi_, readerHooks_.systemImageSender);
    // The library is read while the window is made.
    document_->ReadAhead(location.libraryPath);
    window_ = std::make_unique<MainWindow>(*document_, *profile_, prompts_, *documentUi_);
    window_->setHandbook(options.handbook);
    // Only when prompts_ is a DialogPrompts do its dialogs get the window as their parent.
    if (auto* dialogs = dynamic_cast<DialogPrompts*>(&prompts_)) dialogs->setParent(window_.get());
    editionUi_ = std::make_unique<EditionWindowUi>();
    editionUi_->setParent(window_.get());
    document_->SetEditionUI(editionUi_.get(), ProductVersion());
    document_->SetEditionConverter(options.editionConverter, options.editionStop,
                                   options.editionOutcome, options.editionDescribe);
    // The window is the context object, so these connections end when the window is destroyed.
    QObject::connect(instance_.get(), &SingleInstance::fileReceived, window_.get(),
                     [this](const QString& path) { window_->openCommandLineFile(path); });
    QObject::connect(instance_.get(), &SingleInstance::raiseRequested, window_.get(),
                     &MainWindow::bringToFront);
    QObject::connect(window_->preferencesAction(), &QAction::triggered, window_.get(), [this] {
        // A new dialog is built on the stack each time the action is triggered.
        PreferencesDialog preferences(window_.get(), *settings_, prompts_);
        preferences.exec();
    });

    startReaderConnection(*settings_, prompts_, readerHooks_);

    // The command-line file is set as pending before the library is opened.
    document_->SetPendingFile(toBytes(options.commandLineFile));
    // A failed open with an empty LastLoadError shows nothing. In either case the window is shown
    // afterwards.
    if (!document_->OnOpenDocument(location.libraryPath) && !document_->LastLoadError().empty())
        prompts_.tell(
            programName(),
            QObject::tr("The library %1 could not be opened (%2). It is left as it is, "
                        "and nothing is saved to it in this session.")
                .arg(toQString(location.libraryPath), toQString(document_->LastLoadError())),
            UserPrompts::Icon::Stop);
    window_->showLibrary();
    window_->showFromProfile();
    return Outcome::Running;
}

void ProgramSession::tellUnanswered(const QString& commandLineFile) {
    QString text = QObject::tr("lumoshelf is already running but does not answer.");
    // The note about the file is added only when a file was given on the command line.
    if (!commandLineFile.isEmpty())
        text += "\n\n" + QObject::tr(
                             "The file %1 was not added to your library. Try again when "
                             "lumoshelf has finished what it is doing.")
                             .arg(commandLineFile);
    prompts_.tell(programName(), text, UserPrompts::Icon::Exclamation);
}
