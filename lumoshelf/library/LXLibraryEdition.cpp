// Turning documents into editions: the command-line file, the job file, the build in the
// self-publishing folder and adding what was built.
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "library/EditionInterfaces.h"
#include "library/FileUtil.h"
#include "library/LXCategory.h"
#include "library/LXLibraryDoc.h"
#include "library/ScopedFlag.h"
#include "library/SettingsStore.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "library/Translation.h"

namespace fs = std::filesystem;

namespace {
// Each call of OnProgress without a position moves the busy step on by one, cycling 0 to 99, so
// after 99 ShowBusy gets 0 again.
constexpr int kBusyCounterWrap = 100;
constexpr const char* kBuildRunning =
    N_("Another title is being made. Try again once it is finished.");

// The list ends with nullptr and is handed to the converter as it is on every single build; the
// batch passes none.
const char* const kPageExtensions[] = {".htm", ".shtml", ".asp", ".stm", ".cgi", nullptr};

// What the converter's callbacks reach through their context pointer.
struct BuildContext {
    ILXEditionUI* ui = nullptr;
    IEditionProgress* progress = nullptr;
    StopLumoEditionFunction stop = nullptr;
    // Kept across progress calls of one build, so the busy display keeps stepping instead of
    // restarting.
    int busyCounter = 0;
};

// A position of 1 or more shows a bar of record->range; 0 or less shows the busy step instead. A
// stop is asked of the converter only from here, so it takes effect only when the converter next
// calls in.
void OnProgress(const LumoEBookProgress* record, void* context) {
    auto* build = static_cast<BuildContext*>(context);
    if (!build->progress || !record) return;
    if (record->position >= 1) {
        build->progress->ShowPosition(record->range, record->position);
    } else {
        build->busyCounter = (build->busyCounter + 1) % kBusyCounterWrap;
        build->progress->ShowBusy(build->busyCounter);
    }
    if (record->status) build->progress->SetText(record->status);
    // The converter calls in at least every tenth of a second while it waits on the network.
    if (build->stop && build->progress->StopRequested()) build->stop();
}

void OnStatus(const char* text, void* context) {
    auto* build = static_cast<BuildContext*>(context);
    if (build->progress && text) build->progress->SetStatusText(text);
}

// Gives 0, with user and password untouched, when there are no dialogs or the user declines. On 1
// both strings are heap copies made with strdup.
int OnCredentials(const char* url, char** user, char** password, void* context) {
    auto* build = static_cast<BuildContext*>(context);
    std::string givenUser, givenPassword;
    if (!build->ui || !build->ui->AskCredentials(url ? url : "", givenUser, givenPassword))
        return 0;
    *user = strdup(givenUser.c_str());
    *password = strdup(givenPassword.c_str());
    return 1;
}

}  // namespace

// The version ends up in the generator text "lumoshelf <version>" that every single and batch
// build passes to the converter.
void CLXLibraryDoc::SetEditionUI(ILXEditionUI* editionUi, std::string productVersion) {
    editionUi_ = editionUi;
    productVersion_ = std::move(productVersion);
}

// Files ending in ".lx" or ".lff" are added as they are; anything else, including a ".laf" job
// file, goes to BuildDocument. Clearing lastBuildFailed_ first lets LastBuildFailed speak only for
// this file.
int CLXLibraryDoc::OpenCommandLineFile(const std::string& path, bool notify) {
    lastBuildFailed_ = false;
    const std::string extension = lumo::LowerExtension(path);
    if (extension == ".lx" || extension == ".lff") return AddTitleFromFile(path, notify);
    return BuildDocument(path, notify);
}

// 0 when the build is refused or fails before the converter runs, 1 when the user cancels the
// edition dialog (nothing is shown and lastBuildFailed_ stays false), otherwise what MakeEdition
// gives.
int CLXLibraryDoc::BuildDocument(const std::string& path, bool notify) {
    // Refused before the dialog: a build is running, so nothing chosen now could be built.
    if (buildBusy_) {
        ShowBuildError(ids::kCreateTitleFailed, lumo::Tr(kBuildRunning));
        return 0;
    }
    EditionJob job;
    std::error_code error;
    // A plain path is resolved against the current folder; a job file replaces this base below.
    std::string base = fs::current_path(error).string();
    if (lumo::LowerExtension(path) == ".laf") {
        std::optional<EditionJob> read = ReadEditionJobFile(path);
        if (!read) {
            ShowBuildError(ids::kSourceNotFound);
            return 0;
        }
        job = *read;
        // A job file names its document relative to where it lies.
        base = fs::absolute(path, error).parent_path().string();
    } else {
        job.choices.source = path;
    }
    // Both plain paths and job files pass through here, so MakeEdition always gets the source as
    // EditionSourceUrl made it from base.
    job.choices.source = EditionSourceUrl(job.choices.source, base);
    // A local file that is no document is refused with its reason, without asking first.
    if (job.confirm && editionUi_ && FillFromSource(job.choices)) {
        if (!editionUi_->EditEdition(job.choices)) return 1;
        // The user may have typed a path in place of the URL.
        job.choices.source = EditionSourceUrl(job.choices.source, base);
    }
    return MakeEdition(job, notify);
}

// Setting lastBuildFailed_ here is what makes LastBuildFailed true after any build error shown
// this way.
void CLXLibraryDoc::ShowBuildError(unsigned message, const std::string& reason) {
    lastBuildFailed_ = true;
    ui_.ShowMessage(LXString(ids::kCreateTitleCaption),
                    reason.empty() ? MessageText(message) : MessageText(message) + "\n\n" + reason,
                    ILXLibraryUI::Icon::Stop);
}

// Without a describer every source counts as a document. When describing fails, true only where
// EditionSourcePath finds no local path, such as a URL. The describer's strings are released with
// free, and a given title or author is never overwritten.
bool CLXLibraryDoc::FillFromSource(EditionChoices& choices) const {
    if (!describeSource_) return true;
    char* title = nullptr;
    char* author = nullptr;
    if (describeSource_(choices.source.c_str(), &title, &author) != 0)
        return EditionSourcePath(choices.source).empty();
    if (choices.title.empty() && title) choices.title = title;
    if (choices.author.empty() && author) choices.author = author;
    std::free(title);
    std::free(author);
    return true;
}

bool CLXLibraryDoc::PrepareWorkFolder(std::string& folder) {
    // Without the setting there is no folder and nothing is shown; MakeEdition then gives 0
    // silently.
    if (!settings_.ReadString("Data Locations", "SelfPublishingDir", folder)) return false;
    std::error_code error;
    // Created only when nothing, not even a dangling link, stands there; a failure here is caught
    // by the check below.
    if (!fs::exists(fs::symlink_status(folder, error))) fs::create_directories(folder, error);
    // Only a real folder is emptied: a link or a file in its place could take other files along.
    if (!fs::is_directory(fs::symlink_status(folder, error)) || !EmptyWorkFolder(folder)) {
        ShowBuildError(ids::kCreateTitleFailed,
                       lumo::Fill(lumo::Tr("The folder %1, where titles are made, is no folder, or "
                                           "what an earlier title left in it could not be "
                                           "deleted. Check the folder and its files."),
                                  {folder}));
        return false;
    }
    return true;
}

// The name of the output comes from the settings' counter, which grows only after a successful
// build, so a failed build leaves the name for the next one: counter 7 names this edition
// EditionOutputName(7) and becomes 8.
int CLXLibraryDoc::MakeEdition(const EditionJob& job, bool notify) {
    if (buildBusy_) {
        ShowBuildError(ids::kCreateTitleFailed, lumo::Tr(kBuildRunning));
        return 0;
    }
    std::string folder;
    if (!PrepareWorkFolder(folder)) return 0;
    std::error_code error;

    std::uint32_t counter = 0;
    settings_.ReadNumber("SelfPublishing", "Counter", counter);
    const std::string name = EditionOutputName(counter);
    const std::string output = (fs::path(folder) / name).string();
    const int result = RunConverter(job, folder, name);

    // Read right after the converter returns, so it describes this build.
    const LumoEBookOutcome* outcome = converterOutcome_ ? converterOutcome_() : nullptr;
    const std::string reason = outcome && outcome->reason ? outcome->reason : "";
    int added = 0;
    if (result == LUMOEBOOK_OK) {
        added = AddTitleFromFile(output, notify);
        settings_.WriteNumber(counter + 1, "SelfPublishing", "Counter");
        if (added && notify && outcome && outcome->changedCharacters > 0)
            ui_.ShowMessage(
                LXString(ids::kCreateTitleCaption),
                FilledText(LXString(ids::kCharactersTransliterated, outcome->changedCharacters),
                           {std::to_string(outcome->changedCharacters)}),
                ILXLibraryUI::Icon::Information);
    } else if (result == LUMOEBOOK_FRAMES || result == LUMOEBOOK_NOT_FOUND || reason.empty()) {
        // A stopped build is never reported: not here, and not in the branch below.
        if (result != LUMOEBOOK_STOPPED)
            ShowBuildError(result == LUMOEBOOK_FRAMES      ? ids::kSourceHasFrames
                           : result == LUMOEBOOK_NOT_FOUND ? ids::kSourceNotFound
                                                           : ids::kCreateTitleFailed);
    } else if (result != LUMOEBOOK_STOPPED) {
        // The builder's reason names the cause; the document's name says which one failed.
        lastBuildFailed_ = true;
        // Reached only with a reason and a result other than frames, not found or stopped.
        ui_.ShowMessage(LXString(ids::kCreateTitleCaption),
                        MessageText(ids::kCreateTitleFailed) + "\n\n" +
                            FilledText(LXString(ids::kDocumentNotConverted),
                                       {"\"" + EditionSourceName(job.choices.source) + "\""}) +
                            "\n\n" + reason,
                        ILXLibraryUI::Icon::Stop);
    }
    // Whatever became of the build, nothing half-made stays behind: the library holds its own
    // copy of an added title.
    fs::remove(output, error);
    return added;
}

int CLXLibraryDoc::RunConverter(const EditionJob& job, const std::string& folder,
                                const std::string& name) {
    // Each build gets a fresh identifier from NewCategoryId.
    const std::string identifier = NewCategoryId();
    const std::string generator = "lumoshelf " + productVersion_;
    const std::string proxy = EditionProxyText(settings_);
    const EditionChoices& choices = job.choices;

    // Without a converter the build fails before buildBusy_ is handed to the ScopedFlag and before
    // any dialog opens.
    if (!converter_) return LUMOEBOOK_BAD_ARGUMENTS;
    ScopedFlag busy(buildBusy_);
    BuildContext context;
    context.ui = editionUi_;
    // Without dialogs context.progress stays null, so OnProgress and OnStatus show nothing and no
    // stop is ever requested.
    std::unique_ptr<IEditionProgress> progress =
        editionUi_ ? editionUi_->OpenBuildProgress() : nullptr;
    context.progress = progress.get();
    context.stop = stopConverter_;
    return converter_(choices.source.c_str(), nullptr, nullptr, nullptr, name.c_str(),
                      choices.author.c_str(), choices.title.c_str(), generator.c_str(),
                      identifier.c_str(), folder.c_str(), proxy.c_str(), kPageExtensions,
                      choices.subExpression.c_str(), job.ConverterOptions(), choices.levels,
                      OnProgress, OnStatus, OnCredentials, &context);
}
