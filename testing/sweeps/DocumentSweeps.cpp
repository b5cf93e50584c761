// What the window does to the library through the document: undoing a deletion, saving after a
// category change, attaching the markups fetched from the reader, and taking in the auto-add
// folder as the program starts.
#include "library/LXCategory.h"
#include "testing/TempFolder.h"
#include "testing/sweeps/SweepFixture.h"
#include "transfers/ReaderTitlesSync.h"

namespace sweeps {

std::vector<SweptOperation> DocumentOperations() {
    std::vector<SweptOperation> operations;

    // Edit > Undo Delete after the first title (with its markups and categories) went to the
    // trash.
    SweptOperation undo;
    undo.name = "undo delete";
    undo.prepare = PrepareLibrary;
    undo.run = [](const fs::path& folder, const Injection& injection) {
        return RunOnDocument(
            folder, injection,
            [](OpenDocument& open) -> int {
                const auto undone = [&] {
                    const int told = open.ui.failures;
                    const UndoOutcome outcome = open.doc.UndoLastDeletion();
                    // The window tells each file left in the trash, with its reason.
                    for (const FileLeftInTrash& file : outcome.filesLeft)
                        open.ui.ShowMessage("Undo Delete", file.path + ": " + file.error.message(),
                                            ILXLibraryUI::Icon::Exclamation);
                    return outcome.titlesNotBack == 0 && outcome.filesLeft.empty() &&
                           open.ui.failures == told;
                };
                if (undone()) return 0;
                // The user chooses Undo Delete again.
                return open.doc.CanUndoDeletion() && undone() ? lumotest::kSucceededAgain : 1;
            },
            [](OpenDocument& open) { open.doc.DeleteTitle(0, true, true); });
    };
    undo.triesAgainInTheSameRun = true;
    operations.push_back(undo);

    // A title filed under the user's own category, as the categorise dialog and dropping a title
    // on a category do.
    SweptOperation categorise;
    categorise.name = "category change";
    categorise.prepare = PrepareLibrary;
    categorise.run = [](const fs::path& folder, const Injection& injection) {
        return RunOnDocument(folder, injection, [](OpenDocument& open) {
            const std::string name = "Favourites";
            CLXCategoryListNode* node = nullptr;
            FindCategory(open.doc.Categories(), &name, nullptr, node);
            CLXCard card = open.doc.GetCard(1);
            std::erase(card.categories, std::string(kUnfiledCategoryId));
            card.categories.push_back(node->category.id);
            open.doc.SetCard(1, card);
            return open.doc.Save() ? 0 : 1;
        });
    };
    operations.push_back(categorise);

    // The reader's markups, fetched into the reader's folder of the book folder, handed to the
    // library as the window does when the fetch job ends.
    SweptOperation markups;
    markups.name = "attach fetched markups";
    markups.prepare = [](const fs::path& folder) {
        PrepareLibrary(folder);
        lumotest::WriteFile(BookFolder(folder) / kReaderId / "emma.lh",
                            "highlights of emma from the reader " + std::string(60, 'h'));
        lumotest::WriteFile(BookFolder(folder) / kReaderId / "persuasion.ln",
                            "notes of persuasion from the reader " + std::string(60, 'n'));
    };
    markups.run = [](const fs::path& folder, const Injection& injection) {
        return RunOnDocument(folder, injection, [folder](OpenDocument& open) {
            lumo::MarkupFetchList fetch;
            for (const auto& [name, kind] : {std::pair{"emma.lh", CLXMarkup::Highlight},
                                             std::pair{"persuasion.ln", CLXMarkup::Note}}) {
                CLXMarkup markup;
                markup.SetPathAndKind((BookFolder(folder) / kReaderId / name).string(), kind);
                markup.SetTitleOwner("reader1");
                markup.SetReaderId(kReaderId);
                fetch.remoteNames.push_back(name);
                fetch.localPaths.push_back(markup.path);
                fetch.markups.push_back(markup);
            }
            const bool attached =
                lumo::AttachFetchedMarkups(open.doc, fetch, fetch.markups.size()) == 2;
            return attached && open.doc.Save() ? 0 : 1;
        });
    };
    operations.push_back(markups);

    // The program starts with two editions, a markup and a stray file in the auto-add folder.
    SweptOperation autoAdd;
    autoAdd.name = "auto-add at start-up";
    autoAdd.prepare = [](const fs::path& folder) {
        PrepareLibrary(folder);
        const fs::path drop = folder / "lib/AutoAdd";
        lumotest::WriteFile(drop / "walden.lx", EditionBytes("Walden", "ebook:walden", "Essays"));
        lumotest::WriteFile(drop / "walden.la", "markups of walden.la " + std::string(80, 'w'));
        lumotest::WriteFile(drop / "iliad.lx", EditionBytes("Iliad", "ebook:iliad", "Poetry"));
        lumotest::WriteFile(drop / "readme.txt", "not an edition");
    };
    autoAdd.run = [](const fs::path& folder, const Injection& injection) {
        lumotest::TraceOptions options;
        options.powerCutFolder = folder.string();
        return lumotest::TraceFunction(
            [&]() -> int {
                lumotest::BeginCountingFileCalls();
                OpenDocument open(folder);
                std::fflush(nullptr);
                ::_exit(open.opened && open.ui.failures == 0 ? 0 : 1);
            },
            injection, options);
    };
    autoAdd.check = [](const lumotest::SweepState& before, const lumotest::SweepState& after,
                       const lumotest::SweepState& now) {
        return CheckImported(before, after, now, "lib/AutoAdd");
    };
    autoAdd.acceptableBetween = [](const lumotest::SweepState& before,
                                   const lumotest::SweepState& after,
                                   const lumotest::SweepState& now) {
        return CheckImported(before, after, now, "lib/AutoAdd").empty();
    };
    autoAdd.sameAsAfter = SameTitles;
    operations.push_back(autoAdd);

    for (SweptOperation& operation : operations) operation.nextStart = NextStart;
    return operations;
}

}  // namespace sweeps
