/*
 * Gives the library document a console in place of a window and opens the library for a command.
 * ConsoleUI writes captions and messages to the error stream, answers questions only when standard
 * input is a terminal, prints added and reinstalled titles on standard output and counts failed
 * ones. The OpenLibrary constructor reads the settings, writes install defaults, sets the edition
 * converter, then locates and opens the library file, turning each failure into a CommandFailure;
 * a read-only document fails only when writing was asked for. SaveOrFail does the same for a
 * failed save.
 */
#include "lumoctl/OpenLibrary.h"

#include "lumoctl/ConnectedWorker.h"

#include <unistd.h>

#include <cctype>
#include <iostream>

#include "library/LXCardErrors.h"
#include "library/LibraryLocation.h"
#include "library/SettingsPaths.h"
#include "library/StringTable.h"
#include "library/Translation.h"
#include "lumowriter/MakeLumoEBook.h"

namespace lumoctl {

using lumo::Fill;
using lumo::Tr;
using lumo::TrN;

namespace {

// An answer is yes when it starts with the user's language's letter for yes, or with "y".
bool IsYes(const std::string& answer) {
    // TRANSLATORS: the letter that answers yes to a question of lumoctl, as in "[y/N]".
    const std::string yes = Tr("y");
    if (answer.empty()) return false;
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    const auto lower = [](char letter) { return std::tolower(static_cast<unsigned char>(letter)); };
    // "Yes" or "y" always counts as yes; with a translation of "j", "ja" counts too; an empty
    // answer is no.
    return lower(answer[0]) == 'y' || (!yes.empty() && lower(answer[0]) == lower(yes[0]));
}

}  // namespace

void ConsoleUI::ShowMessage(const std::string& caption, const std::string& text, Icon) {
    std::cerr << Fill(Tr("%1: %2"), {caption, text}) << '\n';
}

bool ConsoleUI::AskYesNo(const std::string& caption, const std::string& text) {
    std::cerr << Fill(Tr("%1: %2"), {caption, text});
    // Without a terminal the answer is no and nothing is read, so a script never blocks on the
    // question.
    if (!::isatty(STDIN_FILENO)) {
        std::cerr << Tr("(no terminal to answer on: no)") << '\n';
        return false;
    }
    std::cerr << Tr("[y/N] ");
    std::string answer;
    // At end of input getline leaves the answer empty, which IsYes takes as no.
    std::getline(std::cin, answer);
    return IsYes(answer);
}

void ConsoleUI::UpdateAllViews(int hint, const CLXCard* card) {
    // A missing card is ignored, and so is every hint other than the four below.
    if (!card) return;
    switch (hint) {
        case HINT_TITLE_ADDED:
            std::cout << Fill(Tr("added: %1"), {card->title}) << '\n';
            break;
        case HINT_REINSTALLED:
            std::cout << Fill(Tr("reinstalled: %1"), {card->title}) << '\n';
            break;
        case HINT_ADD_FAILED:
        case HINT_REINSTALL_FAILED: {
            CardErrorMessage message = MessageForCardError(*card);
            std::cerr << Fill(Tr("%1: %2"), {message.caption, message.text}) << '\n';
            // Failed adds and failed reinstalls are counted together in failures.
            ++failures;
            break;
        }
        default:
            break;
    }
}

OpenLibrary::OpenLibrary(const GlobalOptions& options, bool forWriting)
    : settings(SettingsPathOf(options)), doc(settings, ui) {
    WriteInstallDefaults(settings);
    // Books in the auto-add folder are built into editions as the library opens.
    doc.SetEditionConverter(MakeLumoEBook, StopLumoEdition, LumoEBookLastOutcome,
                            DescribeLumoEBookSource);
    std::string libraryPath;
    // A nonzero error is reported as its message text, followed by the settings' read problem when
    // there is one.
    if (int error = LocateLibraryFile(settings, libraryPath))
        throw CommandFailure{MessageText(error) +
                             (settings.ReadProblem().empty() ? "" : " " + settings.ReadProblem())};
    // The document's own load error is added to the message only when it has one.
    if (!doc.OnOpenDocument(libraryPath))
        throw CommandFailure{
            doc.LastLoadError().empty()
                ? Fill(Tr("cannot open the library %1"), {libraryPath})
                : Fill(Tr("cannot open the library %1: %2"), {libraryPath, doc.LastLoadError()})};
    // A library opened read-only is still usable for reading; for writing it fails with exit code
    // kExitLibraryBusy, telling a lock held by another program apart from one that cannot be taken
    // at all.
    if (forWriting && doc.IsReadOnly())
        throw CommandFailure{doc.IsHeldElsewhere()
                                 ? Tr("the library is open in another program; nothing was changed")
                                 : Tr("the library cannot be locked; nothing was changed"),
                             kExitLibraryBusy};
}

void OpenLibrary::SaveOrFail() {
    if (!doc.Save())
        throw CommandFailure{Fill(Tr("cannot save the library %1"), {doc.LibraryPath()})};
}

}  // namespace lumoctl
