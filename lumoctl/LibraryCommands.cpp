// lumoctl library ...: the library document without a window, opened as the program opens it.

#include <filesystem>
#include <iostream>
#include <memory>

#include "library/LXLibraryDoc.h"
#include "library/SettingsStore.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "library/Translation.h"
#include "lumoctl/CardJson.h"
#include "lumoctl/CommandRegistry.h"
#include "lumoctl/LibraryOutput.h"
#include "lumoctl/OpenLibrary.h"

namespace lumoctl {

using lumo::Fill;
using lumo::Tr;
using lumo::TrN;
namespace {

// Prints every card, or only those passing the filter, as tab-separated lines or as a JSON array.
// With a filter, FindNextMatch searches from start and returns the match and its index, and the
// next search begins just after that index. With matches at 2 and 5, start goes 0, then 3, then 6.
// A nonzero return ends the loop.
void PrintCards(CLXLibraryDoc& doc, bool json, const CLXFilter* filter) {
    if (filter) doc.SetFilter(*filter);
    CardJsonArray array(std::cout);
    CLXCard match;
    int index = 0;
    for (int start = 0; start < doc.GetCardCount(); start = index + 1) {
        if (filter) {
            if (doc.FindNextMatch(start, match, index) != 0) break;
        } else {
            index = start;
        }
        // A filtered card is the copy filled by FindNextMatch; otherwise the card is read straight
        // from the document by index.
        const CLXCard& card = filter ? match : doc.CardAt(index);
        if (json) {
            array.Add(card, index);
        } else {
            PrintCardLine(card, index);
        }
    }
    // Only JSON output has an array to close.
    if (json) array.Finish();
}

// An empty trashedPath marks a file that was deleted rather than moved to the trash.
void PrintWhereFilesWent(const std::vector<DeletedTitle>& deleted) {
    for (const DeletedTitle& title : deleted) {
        for (const lumo::TrashedFile& file : title.files) {
            if (file.trashedPath.empty()) {
                std::cout << Fill(Tr("deleted %1 for good"), {file.originalPath}) << '\n';
            } else {
                std::cout << Fill(Tr("moved %1 to the trash: %2"),
                                  {file.originalPath, file.trashedPath})
                          << '\n';
            }
        }
    }
}

// Indents two spaces per level and prints name, id and any tags, separated by tabs. A deleted node
// is skipped together with its whole subtree.
void PrintCategoryTree(const CLXCategoryList& list, int depth) {
    for (const auto& node : list) {
        if (node->deleted) continue;
        std::cout << std::string(static_cast<size_t>(depth) * 2, ' ')
                  << node->category.DisplayName() << "\t" << node->category.id
                  << (node->category.fixed ? std::string("\t") + Tr("(fixed)") : "")
                  << (node->category.keepOnReader ? std::string("\t") + Tr("(kept on the reader)")
                                                  : "")
                  << '\n';
        PrintCategoryTree(node->children, depth + 1);
    }
}

struct SearchOptions {
    std::vector<std::string> authors, owners, categories, keywords;
    bool onReader = false, withMarkups = false, json = false;
};

// require_subcommand(1) makes "library" need exactly one of the commands below.
void AddLibraryCommands(CLI::App& app, const GlobalOptions& options) {
    CLI::App& library =
        FindOrAddGroup(app, "library", "The title library: list, add, import, delete, search");
    library.require_subcommand(1);

    auto listJson = std::make_shared<bool>(false);
    auto* list = library.add_subcommand("list", "List every title card");
    list->add_flag("--json", *listJson, "Print the cards as JSON");
    // The library is opened read-only for listing.
    list->callback([&options, listJson] {
        OpenLibrary open(options, false);
        PrintCards(open.doc, *listJson, nullptr);
    });

    auto addFiles = std::make_shared<std::vector<std::string>>();
    auto* add = library.add_subcommand("add", "Add editions (.lx) or reader software (.lff)");
    add->add_option("FILE", *addFiles, "Files to add")->required();
    add->callback([&options, addFiles] {
        OpenLibrary open(options, true);
        int failed = 0;
        for (const std::string& file : *addFiles) {
            std::error_code error;
            // Relative paths are made absolute against the current folder and normalised; an error
            // from absolute is not checked.
            const std::string path =
                std::filesystem::absolute(file, error).lexically_normal().string();
            // Only a return of 1 counts as added; any other value counts as one failed file.
            failed += open.doc.AddTitleFromFile(path, true) == 1 ? 0 : 1;
        }
        // A re-installed title is stored back without a save; the program saves it at exit.
        open.SaveOrFail();
        if (failed)
            throw CommandFailure{Fill(TrN("%1 of %2 file was not added",
                                          "%1 of %2 files were not added", addFiles->size()),
                                      {std::to_string(failed), std::to_string(addFiles->size())})};
    });

    auto importDir = std::make_shared<std::string>();
    auto importRemove = std::make_shared<bool>(false);
    auto* importer =
        library.add_subcommand("import", "Import every edition and markup of a folder");
    importer->add_option("DIR", *importDir, "Folder to import")->required();
    importer->add_flag(
        "--remove", *importRemove,
        "Delete the imported editions once the library is saved; markups move beside "
        "their editions");
    importer->callback([&options, importDir, importRemove] {
        OpenLibrary open(options, true);
        // The count is taken before the import, so "imported" is the growth in cards; files that
        // did not add a new card are not counted.
        const int before = open.doc.GetCardCount();
        const int notAdded = open.doc.ImportDirectory(*importDir, *importRemove);
        // Pending markups are applied before the save so that they are stored with the library.
        open.doc.ApplyPendingMarkups();
        open.SaveOrFail();
        const int imported = open.doc.GetCardCount() - before;
        // The count is printed even when the command then fails.
        std::cout << Fill(TrN("imported %1 new title", "imported %1 new titles",
                              static_cast<unsigned long>(imported)),
                          {std::to_string(imported)})
                  << '\n';
        // The unreadable-folder sentinel is checked before the positive count of files not taken
        // in.
        if (notAdded == kFolderUnreadable)
            throw CommandFailure{Tr("nothing was imported, as the folder could not be read")};
        if (notAdded > 0)
            throw CommandFailure{Fill(TrN("%1 of the folder's files could not be taken in",
                                          "%1 of the folder's files could not be taken in",
                                          static_cast<unsigned long>(notAdded)),
                                      {std::to_string(notAdded)})};
    });

    auto deleteIndexes = std::make_shared<std::vector<int>>();
    auto keepCard = std::make_shared<bool>(false);
    auto purge = std::make_shared<bool>(false);
    auto* remove = library.add_subcommand(
        "delete", "Delete titles by index (see library list); their files go to the trash");
    remove->add_option("INDEX", *deleteIndexes, "Card indexes")->required();
    remove->add_flag("--keep-card", *keepCard, "Delete only the edition file, keep the card");
    remove->add_flag("--purge", *purge,
                     "Delete the files for good instead of moving them to the trash");
    remove->callback([&options, deleteIndexes, keepCard, purge] {
        OpenLibrary open(options, true);
        // Every index is checked before any title is marked, so one bad index deletes nothing.
        for (int index : *deleteIndexes)
            if (index < 0 || index >= open.doc.GetCardCount())
                throw CommandFailure{Fill(Tr("%1: no title at index %2"),
                                          {LXString(ids::kErrorCaption), std::to_string(index)})};
        std::string why;
        // Unless --purge is given, the trash must be able to take every file before anything is
        // marked. why, when filled, explains the refusal and is shown in the message.
        if (!*purge && !open.doc.FilesHaveTrash(*deleteIndexes, !*keepCard, &why))
            throw CommandFailure{
                why.empty()
                    ? std::string(Tr("No trash can take the files of these titles: they are on a "
                                     "volume without one. Nothing was deleted; --purge deletes "
                                     "them for good."))
                    : Fill(Tr("The trash cannot take the files of these titles (%1). Nothing was "
                              "deleted."),
                           {why})};
        // With --keep-card the third argument is false, so only the edition file is marked and the
        // card stays.
        for (int index : *deleteIndexes) open.doc.SetDeleteMarks(index, true, !*keepCard);
        const int failure =
            open.doc.DeleteMarkedTitles(*purge ? FileDisposal::ForGood : FileDisposal::Trash);
        // Where the files went is printed before the failure checks, so files already moved or
        // deleted are reported either way.
        PrintWhereFilesWent(open.doc.LastDeletion());
        // A library that could not be saved has said so, and nothing was deleted.
        if (failure == int(ids::kLibraryNotSaved))
            throw CommandFailure{Tr("nothing was deleted, as the library could not be saved")};
        // Any other failure gives the general delete-failed message, followed by the last removal
        // failure's text when there is one.
        if (failure != 0)
            throw CommandFailure{MessageText(ids::kDeleteTitleFailed) +
                                 (open.doc.LastRemovalFailure().empty()
                                      ? std::string()
                                      : " " + open.doc.LastRemovalFailure())};
    });

    auto search = std::make_shared<SearchOptions>();
    auto* find = library.add_subcommand("search", "List the cards that pass a search filter");
    find->add_option("--author", search->authors, "Author (whole name, any letter case)");
    find->add_option("--owner", search->owners, "Owner name");
    find->add_option("--category", search->categories, "Category identifier");
    find->add_option("--keyword", search->keywords, "Word in title, author, publisher or owner");
    find->add_flag("--on-reader", search->onReader, "Only titles on the reader");
    find->add_flag("--with-markups", search->withMarkups, "Only titles with markups");
    find->add_flag("--json", search->json, "Print the cards as JSON");
    // Each search option list is copied into the filter as given, and the two flags restrict it
    // further.
    find->callback([&options, search] {
        OpenLibrary open(options, false);
        CLXFilter filter;
        filter.authors = search->authors;
        filter.usernames = search->owners;
        filter.categories = search->categories;
        filter.keywords = search->keywords;
        filter.onReaderOnly = search->onReader;
        filter.withMarkupsOnly = search->withMarkups;
        PrintCards(open.doc, search->json, &filter);
    });

    auto categoriesJson = std::make_shared<bool>(false);
    auto* categories = library.add_subcommand("categories", "Show the category tree");
    categories->add_flag("--json", *categoriesJson,
                         "Print the tree as JSON, deleted nodes included");
    categories->callback([&options, categoriesJson] {
        OpenLibrary open(options, false);
        // The JSON tree keeps deleted nodes, while the text tree skips them.
        if (*categoriesJson) {
            PrintJson(CategoryJson(open.doc.Categories()));
        } else {
            PrintCategoryTree(open.doc.Categories(), 0);
        }
    });
}

const CommandRegistration registration(AddLibraryCommands);

}  // namespace
}  // namespace lumoctl
