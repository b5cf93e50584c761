// Titles copied home from the reader into the library.

#include <unistd.h>

#include <filesystem>

#include "library/FileUtil.h"
#include "library/LXLibraryDoc.h"
#include "library/SafeNames.h"
#include "library/SettingsStore.h"
#include "library/Translation.h"

// Yields the index of the card that now names the copied title, or -1: with reason set on failure,
// or with heldAlready set and reason untouched when the stored file is still present. A title
// already carded (same username and url) is copied to that card's own place; a new one goes to
// BookDir/<safe username>/fileName and gets a new card.
int CLXLibraryDoc::AddCopiedTitle(const std::string& stagedPath, const std::string& fileName,
                                  std::string& reason, bool& heldAlready) {
    heldAlready = false;
    CLXCard card;
    if (card.ReadFromEdition(stagedPath) != CARD_OK) {
        reason = lumo::Tr("The file the reader sent is not a Lumo eBook edition.");
        return -1;
    }
    const int existing = FindCard(card.username, card.url);
    if (existing >= 0) {
        // Works on a copy, so the stored card changes only through SetCard once the copy into the
        // book directory has succeeded.
        CLXCard stored = cards_[static_cast<size_t>(existing)];
        if (stored.CheckPresence()) {
            heldAlready = true;
            return -1;
        }
        if (stored.CopyToBookDir(stagedPath, settings_) != CARD_OK) {
            reason = lumo::Tr("It could not be copied into the book directory.");
            return -1;
        }
        newFiles_.push_back(stored.storedPath);
        SetCard(existing, stored);
        return existing;
    }

    std::string bookDir;
    if (!settings_.ReadString("Data Locations", "BookDir", bookDir) ||
        !std::filesystem::is_directory(bookDir)) {
        reason = lumo::Tr("The book directory does not exist.");
        return -1;
    }
    const std::string target =
        (std::filesystem::path(bookDir) / SafeNameComponent(card.username) / fileName).string();
    // Any file that may be at target, even one whose absence cannot be confirmed, stops the copy
    // rather than being overwritten.
    if (!lumo::IsSurelyMissing(target)) {
        reason = lumo::Fill(lumo::Tr("A different file is already at %1."), {target});
        return -1;
    }
    card.sourcePath.clear();
    if (card.CopyToPath(stagedPath, target) != CARD_OK || FileCard(card) != 0) {
        ::unlink(target.c_str());
        reason = lumo::Tr("It could not be copied into the book directory.");
        return -1;
    }
    // On disk before the library that names it.
    newFiles_.push_back(target);
    AppendCard(card);
    return GetCardCount() - 1;
}
