/*
 * Runs the title-list step of a reader connection. ShouldUploadMarkups decides from a per-reader
 * setting or by asking. ProcessReaderTitleList converts and checks the fetched list, gathers the
 * markup files to fetch and marks the library's titles on the reader. AttachFetchedMarkups then
 * hands the fetched records to the library. The three vectors of MarkupFetchList are filled
 * together, so index i names the same markup in each, and AttachFetchedMarkups depends on that
 * order.
 */
#include "transfers/ReaderTitlesSync.h"

#include <filesystem>

#include "library/FileUtil.h"
#include "library/LXCard.h"
#include "library/LXLibraryDoc.h"
#include "library/ProfileReader.h"
#include "library/ReaderTitleList.h"
#include "library/SafeNames.h"
#include "library/SettingsStore.h"
#include "library/StringIds.h"
#include "library/Translation.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;
constexpr const char* kMarkupFlags[] = {"", "LA", "LH", "LN"};

// Errors go to error_code rather than throwing; the final is_directory check alone decides the
// result.
bool EnsureFolder(const fs::path& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error)) return true;
    fs::create_directories(folder, error);
    return fs::is_directory(folder, error);
}

int CollectMarkups(const CLXReaderTitleList& list, const std::string& readerId,
                   const CLXLibraryDoc& library, const CLXSettingsStore& settings,
                   MarkupFetchList& fetch) {
    int count = 0;
    if (const int error = list.Count(count)) return error;
    std::string bookDir;
    // The markup folder lives under the book directory, in a subfolder named after the reader's
    // id.
    if (!settings.ReadString("Data Locations", "BookDir", bookDir)) return ids::kInternalError;
    const fs::path folder = fs::path(bookDir) / SafeNameComponent(readerId);
    bool folderReady = false;

    for (int i = 0; i < count; ++i) {
        CLXCard entry;
        if (const int error = entry.FromReaderTitle(list, i, settings)) return error;
        const int index = library.FindCard(entry.username, entry.url);
        if (index < 0) continue;
        CLXCard card = library.GetCard(index);
        // Only titles whose library card passes CheckPresence with 1 have their markups fetched.
        if (card.CheckPresence() != 1) continue;
        std::string fileName;
        if (const int error = list.Field(i, "filename", fileName)) return error;
        const std::string base = BareFileName(fileName);

        // Walks every kind from Annotation to Note by incrementing, which relies on those kinds
        // having consecutive values.
        for (std::uint32_t kind = CLXMarkup::Annotation; kind <= CLXMarkup::Note; ++kind) {
            if (!list.HasMarkupKind(i, kind)) continue;
            // The folder is made only when the first markup is found, so a reader without markups
            // leaves no empty folder behind.
            if (!folderReady && !(folderReady = EnsureFolder(folder))) return ids::kTitleDirMissing;
            const std::string extension = CLXMarkup::ExtensionOf(kind);
            CLXMarkup markup;
            // The remote name is kept as the list gives it, while the local name passes through
            // SafeNameComponent so it stays inside the folder.
            markup.SetPathAndKind((folder / SafeNameComponent(base + extension)).string(), kind);
            markup.SetTitleOwner(entry.username);
            markup.SetReaderId(readerId);
            fetch.remoteNames.push_back(base + extension);
            fetch.localPaths.push_back(markup.path);
            fetch.markups.push_back(markup);
        }
    }
    return 0;
}

}  // namespace

std::string UploadMarkupsQuestion(const std::string& readerId) {
    return lumo::Fill(lumo::Tr("Do you want to get the TITLE and MARKUP information from the Lumo "
                               "eBook with id:: <%1>?"),
                      {readerId});
}

bool ShouldUploadMarkups(CLXSettingsStore& settings, const std::string& readerId,
                         const UploadMarkupsPrompt& ask) {
    // Starts at kUploadPrompt, and any stored value other than always or never leads to the
    // question.
    std::uint32_t stored = kUploadPrompt;
    settings.ReadNumber(readerId, kUploadMarkupsKey, stored);
    if (stored == kUploadAlways) return true;
    if (stored == kUploadNever) return false;
    bool dontAskAgain = false;
    const bool yes = ask(readerId, dontAskAgain);
    // Without the check box the prompt value is written back, so the question comes again next
    // time.
    settings.WriteNumber(dontAskAgain ? (yes ? kUploadAlways : kUploadNever) : kUploadPrompt,
                         readerId, kUploadMarkupsKey);
    return yes;
}

int ProcessReaderTitleList(const std::string& fetchedPath, const std::string& readerId,
                           CLXLibraryDoc& library, const CLXSettingsStore& settings,
                           MarkupFetchList& fetch) {
    if (const int error = ConvertReaderTitleList(fetchedPath)) return error;
    const auto text = ReadWholeFile(fetchedPath);
    if (!text) return ids::kInternalError;
    // A converted list without a "LumoBook"/"Version" value is treated as carrying no title
    // information.
    if (CLXProfileReader(*text).GetString("LumoBook", "Version").empty())
        return ids::kNoTitleInformation;
    CLXReaderTitleList list;
    list.LoadFromText(*text);

    // Cleared before collecting and again on error, so the caller never sees a partial list.
    fetch = MarkupFetchList{};
    if (const int error = CollectMarkups(list, readerId, library, settings, fetch)) {
        fetch = MarkupFetchList{};
        return error;
    }
    // Titles are marked only after collecting succeeded, so an error leaves the library untouched.
    return library.MarkTitlesOnReader(list, true);
}

int AttachFetchedMarkups(CLXLibraryDoc& library, const MarkupFetchList& fetch,
                         std::size_t fetchedCount) {
    int attached = 0;
    // Bounded by both counts; it relies on the files having been fetched in list order, so the
    // first fetchedCount entries are the ones that arrived.
    for (std::size_t i = 0; i < fetchedCount && i < fetch.markups.size(); ++i) {
        if (library.AttachMarkup(fetch.markups[i])) ++attached;
    }
    return attached;
}

}  // namespace lumo
