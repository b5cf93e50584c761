// lumoctl library category add|keep, library categorise: the category tree without a window.

#include <algorithm>
#include <iostream>
#include <memory>

#include "library/LXLibraryDoc.h"
#include "library/StringTable.h"
#include "library/Translation.h"
#include "lumoctl/CategoryLookup.h"
#include "lumoctl/CommandRegistry.h"
#include "lumoctl/OpenLibrary.h"

namespace lumoctl {

using lumo::Fill;
using lumo::Tr;

// Tries the name in FindCategory's first slot, then in its second, and treats a 0 result as found.
// A match in the first slot wins over one in the second.
CLXCategoryListNode& FindNamedCategory(CLXLibraryDoc& doc, const std::string& name) {
    CLXCategoryListNode* node = nullptr;
    if (FindCategory(doc.Categories(), &name, nullptr, node) == 0 ||
        FindCategory(doc.Categories(), nullptr, &name, node) == 0)
        return *node;
    throw CommandFailure{
        Fill(Tr("There is no category named %1. lumoctl library categories lists them."), {name})};
}

namespace {

void AddNamedCategory(const GlobalOptions& options, const std::string& name,
                      const std::string& parentName) {
    // Checked before the library is opened, so an empty name fails without touching it.
    if (name.empty()) throw CommandFailure{Tr("A category needs a name.")};
    OpenLibrary open(options, true);
    CLXCategoryListNode* existing = nullptr;
    // Duplicates are judged only by the first lookup slot, the one FindNamedCategory tries first.
    if (FindCategory(open.doc.Categories(), &name, nullptr, existing) == 0)
        throw CommandFailure{Fill(Tr("A category named %1 exists already."), {name})};
    // The parent is resolved before anything is created, so an unknown parent fails before the
    // tree changes.
    CLXCategoryListNode* parent =
        parentName.empty() ? nullptr : &FindNamedCategory(open.doc, parentName);
    CLXCategory category;
    category.InitCategory(name, 0, std::nullopt, false);
    // The new id comes from InitCategory; without one, the command fails before the tree is
    // changed.
    if (category.id.empty()) throw CommandFailure{MessageText(CATEGORY_ERR_NO_ID)};
    CLXCategoryListNode* node = nullptr;
    AddUnderSelection(open.doc.Categories(), parent, category, node);
    open.SaveOrFail();
    std::cout << Fill(Tr("added category %1"), {name}) << '\t' << category.id << '\n';
}

void KeepCategory(const GlobalOptions& options, const std::string& name, bool on) {
    OpenLibrary open(options, true);
    CLXCategoryListNode& node = FindNamedCategory(open.doc, name);
    // Built-in (fixed) categories are refused; otherwise only the flag on the found node changes
    // before saving.
    if (node.category.fixed)
        throw CommandFailure{Fill(Tr("Only categories of your own can be kept on the reader; %1 "
                                     "is built in."),
                                  {node.category.DisplayName()})};
    node.category.keepOnReader = on;
    open.SaveOrFail();
    std::cout << Fill(on ? Tr("%1 is kept on the reader: every connection sends the titles the "
                              "reader lacks")
                         : Tr("%1 is no longer kept on the reader"),
                      {node.category.DisplayName()})
              << '\n';
}

void Categorise(const GlobalOptions& options, const std::vector<int>& indexes,
                const std::vector<std::string>& names, bool add) {
    OpenLibrary open(options, true);
    std::vector<std::string> ids;
    // All names become ids first and all indexes are checked next, before any card changes. One
    // bad name or index therefore leaves every card as it was.
    for (const std::string& name : names)
        ids.push_back(FindNamedCategory(open.doc, name).category.id);
    for (int index : indexes)
        if (index < 0 || index >= open.doc.GetCardCount())
            throw CommandFailure{
                Fill(Tr("There is no title at index %1. lumoctl library list shows the indexes."),
                     {std::to_string(index)})};
    for (int index : indexes) {
        // Each card is copied, changed and stored back with SetCard.
        CLXCard card = open.doc.GetCard(index);
        // Without --add, a card in {c} given --category a b ends in {a, b}; with --add it ends in
        // {c, a, b}, and ids it already has are never added twice.
        if (!add) card.categories.clear();
        for (const std::string& id : ids)
            if (std::find(card.categories.begin(), card.categories.end(), id) ==
                card.categories.end())
                card.categories.push_back(id);
        open.doc.SetCard(index, card);
    }
    open.SaveOrFail();
    std::cout << Fill(lumo::TrN("filed %1 title", "filed %1 titles", indexes.size()),
                      {std::to_string(indexes.size())})
              << '\n';
}

// One set of fields serves all three subcommands. Only one subcommand runs per invocation, so they
// don't compete for name.
struct CategoryArguments {
    std::string name;
    std::string parent;
    std::string state;
    std::vector<int> indexes;
    std::vector<std::string> categories;
    bool add = false;
};

void AddCategoryCommands(CLI::App& app, const GlobalOptions& options) {
    CLI::App& library =
        FindOrAddGroup(app, "library", "The title library: list, add, import, delete, search");
    // The shared_ptr keeps the fields alive in the callbacks after this function returns; options
    // is captured by reference and must outlive the parse.
    auto args = std::make_shared<CategoryArguments>();

    CLI::App* category =
        library.add_subcommand("category", "Add categories and keep them on the reader");
    category->require_subcommand(1);
    CLI::App* add = category->add_subcommand("add", "Add a category");
    add->add_option("NAME", args->name, "The category's name")->required();
    add->add_option("--parent", args->parent, "The category to add it under");
    add->callback([&options, args] { AddNamedCategory(options, args->name, args->parent); });

    CLI::App* keep = category->add_subcommand(
        "keep", "Keep a category on the reader: every connection sends the titles it lacks");
    keep->add_option("NAME", args->name, "The category's name or identifier")->required();
    // The check limits STATE to on or off, so comparing it with "on" covers both.
    keep->add_option("STATE", args->state, "on or off")
        ->required()
        ->check(CLI::IsMember({"on", "off"}));
    keep->callback([&options, args] { KeepCategory(options, args->name, args->state == "on"); });

    CLI::App* categorise =
        library.add_subcommand("categorise", "File titles under a category (see library list)");
    categorise->add_option("INDEX", args->indexes, "Card indexes")->required();
    categorise->add_option("--category", args->categories, "The category's name or identifier")
        ->required();
    categorise->add_flag("--add", args->add,
                         "Keep the categories the titles are in; without it they are replaced");
    categorise->callback(
        [&options, args] { Categorise(options, args->indexes, args->categories, args->add); });
}

// Constructed during static initialisation, which adds this group to the registry.
const CommandRegistration registration(AddCategoryCommands);

}  // namespace
}  // namespace lumoctl
