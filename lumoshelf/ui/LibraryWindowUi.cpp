/*
 * Turns the library document's user-interface calls into this window's prompts and list refreshes.
 * Messages and yes/no questions go to UserPrompts, with the library's icon mapped to the prompt's
 * icon. UpdateAllViews rebuilds the title list on a rebuild, added or reinstalled hint, then tells
 * the user what became of the card. An added or recopied card is handed to the titleReported_
 * callback that the main window sets.
 */
#include "ui/LibraryWindowUi.h"

#include "library/LXCard.h"
#include "library/LXCardErrors.h"
#include "library/StringIds.h"
#include "ui/LibListView.h"
#include "widgets/TextConversion.h"
#include "widgets/UiStrings.h"
#include "widgets/UserPrompts.h"

namespace {

// Information and Exclamation map across; Stop, and any value outside the enum, fall through to
// the Stop prompt icon.
UserPrompts::Icon promptIcon(ILXLibraryUI::Icon icon) {
    switch (icon) {
        case ILXLibraryUI::Icon::Information:
            return UserPrompts::Icon::Information;
        case ILXLibraryUI::Icon::Exclamation:
            return UserPrompts::Icon::Exclamation;
        case ILXLibraryUI::Icon::Stop:
            break;
    }
    return UserPrompts::Icon::Stop;
}

}  // namespace

// Gives a title line and an author line, each label followed by two tabs and the line ending in a
// newline, for appending to the messages below.
QString titleLines(const CLXCard& card) {
    return uiString(ids::kTitle) + ":\t\t" + toQString(card.title) + '\n' + uiString(ids::kAuthor) +
           ":\t\t" + toQString(card.author) + '\n';
}

void LibraryWindowUi::ShowMessage(const std::string& caption, const std::string& text, Icon icon) {
    prompts_.tell(toQString(caption), toQString(text), promptIcon(icon));
}

bool LibraryWindowUi::AskYesNo(const std::string& caption, const std::string& text) {
    return prompts_.ask(toQString(caption), toQString(text));
}

void LibraryWindowUi::UpdateAllViews(int hint, const CLXCard* card) {
    if (hint == HINT_REBUILD || hint == HINT_TITLE_ADDED || hint == HINT_REINSTALLED) {
        if (view_) view_->rebuildRows();
    }
    // Rebuild and reinstall-failed hints end here with no prompt, as does any hint given without a
    // card.
    if (!card || hint == HINT_REBUILD || hint == HINT_REINSTALL_FAILED) return;
    if (hint == HINT_ADD_FAILED) {
        const CardErrorMessage message = MessageForCardError(*card);
        const QString caption = toQString(message.caption);
        // A card error that has no caption of its own is shown under the new-title caption.
        prompts_.tell(caption.isEmpty() ? uiString(ids::kNewTitleCaption) : caption,
                      toQString(message.text), UserPrompts::Icon::None);
        return;
    }
    if (hint == HINT_ALREADY_IN_LIBRARY) {
        prompts_.tell(uiString(ids::kAlreadyInLibraryCaption),
                      uiString(ids::kAlreadyInLibrary) + titleLines(*card),
                      UserPrompts::Icon::Exclamation);
        return;
    }
    // Any hint other than added or reinstalled ends here without a prompt.
    if (hint != HINT_TITLE_ADDED && hint != HINT_REINSTALLED) return;
    prompts_.tell(uiString(ids::kNewTitleCaption),
                  uiString(hint == HINT_TITLE_ADDED ? ids::kTitleAdded : ids::kTitleRecopied) +
                      titleLines(*card),
                  UserPrompts::Icon::Information);
    // Only added or recopied titles reach the callback, and only while it is set; the window's
    // destructor clears it.
    if (titleReported_) titleReported_(*card);
}
