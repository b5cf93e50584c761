// lumoctl edition ...: read what an edition says about itself, and pack pages into an edition.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "library/FileUtil.h"
#include "library/LXCard.h"
#include "library/LXCardErrors.h"
#include "library/Translation.h"
#include "lumoctl/CardJson.h"
#include "lumoctl/CommandRegistry.h"
#include "lumowriter/EditionPacker.h"

namespace lumoctl {

using lumo::Fill;
using lumo::Tr;
using lumo::TrN;
namespace {

struct PackOptions {
    std::string output, title, author, isbn, url, username, genre, publisher;
    std::string periodicalName, periodicalId;
    std::vector<std::string> pages;
};

// Table-of-contents names hold at most 31 bytes; longer page names are numbered instead.
std::string EntryNameFor(const std::string& page, size_t number) {
    // A page's last name part is kept when it is non-empty and fits kMaxEntryName.
    std::string name = lumo::LastNamePart(page);
    if (!name.empty() && name.size() <= lumowriter::kMaxEntryName) return name;
    // Otherwise the name is "page" plus the 1-based position plus at most 8 bytes of the
    // lowercased extension, so every numbered name stays short.
    return "page" + std::to_string(number) + lumo::LowerExtension(page).substr(0, 8);
}

void PackEdition(const PackOptions& pack) {
    lumowriter::EditionLayout layout;
    layout.info = {{"Title", pack.title}, {"Author", pack.author}};
    // Title and Author always come first. These keys follow in this fixed order, each only when
    // its value is non-empty.
    const std::pair<const char*, const std::string*> optional[] = {
        {"ISBN", &pack.isbn},
        {"url", &pack.url},
        {"username", &pack.username},
        {"genre", &pack.genre},
        {"pub_name", &pack.publisher},
        {"PERIODICAL_NAME", &pack.periodicalName},
        {"PERIODICAL_ID", &pack.periodicalId}};
    for (const auto& [key, value] : optional)
        if (!value->empty()) layout.info.emplace_back(key, *value);
    for (size_t i = 0; i < pack.pages.size(); ++i) {
        // Each page is read whole with a limit of 2^31 bytes. A failed read names the page and
        // stops before anything is written.
        auto bytes = lumo::ReadWholeFile(pack.pages[i], UINT64_C(1) << 31);
        if (!bytes) throw CommandFailure{Fill(Tr("cannot read the page %1"), {pack.pages[i]})};
        // The entry's number is the page's 1-based place in the command line's PAGE list.
        layout.contents.push_back({EntryNameFor(pack.pages[i], i + 1), std::move(*bytes)});
    }
    layout.packageXml = lumowriter::PackageXml(pack.title, pack.author);
    std::string error;
    // WriteEdition reports failure through error, which becomes the command's message.
    if (!lumowriter::WriteEdition(layout, pack.output, error)) throw CommandFailure{error};
    std::cout << Fill(Tr("wrote %1"), {pack.output}) << '\n';
}

void AddEditionCommands(CLI::App& app, const GlobalOptions&) {
    CLI::App& edition = FindOrAddGroup(app, "edition", "Edition files (.lx): read and make them");

    auto infoFile = std::make_shared<std::string>();
    auto infoJson = std::make_shared<bool>(false);
    auto* info = edition.add_subcommand("info", "Show what an edition says about itself");
    info->add_option("FILE", *infoFile, "Edition file")->required();
    info->add_flag("--json", *infoJson, "Print the card as JSON");
    info->callback([infoFile, infoJson] {
        CLXCard card;
        // Any result other than CARD_OK becomes the card error's message.
        if (card.ReadFromEdition(*infoFile) != CARD_OK)
            throw CommandFailure{MessageForCardError(card).text};
        if (*infoJson) {
            std::string json;
            AppendCardJson(json, card, -1, 0);
            std::cout << json << '\n';
            return;
        }
        const std::pair<const char*, const std::string*> fields[] = {
            {"title", &card.title},
            {"author", &card.author},
            {"isbn", &card.isbn},
            {"genre", &card.genre},
            {"username", &card.username},
            {"url", &card.url},
            {"version", &card.version},
            {"pubName", &card.pubName},
            {"periodicalName", &card.periodicalName},
            {"periodicalId", &card.periodicalId}};
        // Every field prints, empty ones included, always in this order.
        for (const auto& [name, value] : fields) std::cout << name << ": " << *value << '\n';
        std::cout << "type: " << card.type << "\nfileSize: " << card.fileSize
                  << "\naltMagic: " << card.altMagic << '\n';
    });

    // Shared so the pack callback keeps the bound option storage alive after this function
    // returns.
    auto pack = std::make_shared<PackOptions>();
    auto* packer = edition.add_subcommand("pack", "Pack HTML pages into an edition");
    packer->add_option("-o", pack->output, "Edition file to write")->required();
    packer->add_option("--title", pack->title, "Title")->required();
    packer->add_option("--author", pack->author, "Author")->required();
    packer->add_option("--isbn", pack->isbn, "ISBN");
    packer->add_option("--url", pack->url, "Identifier, ebook:<name>");
    packer->add_option("--username", pack->username, "Owner name");
    packer->add_option("--genre", pack->genre, "Genre");
    packer->add_option("--publisher", pack->publisher, "Publisher");
    auto* periodicalName =
        packer->add_option("--periodical-name", pack->periodicalName, "Periodical name");
    auto* periodicalId = packer->add_option("--periodical-id", pack->periodicalId, "Periodical id");
    // Each periodical option requires the other, so they are given together or not at all.
    periodicalName->needs(periodicalId);
    periodicalId->needs(periodicalName);
    // The order on the command line is reading order and sets the numbers EntryNameFor falls back
    // on.
    packer->add_option("PAGE", pack->pages, "HTML pages, in reading order")->required();
    packer->callback([pack] { PackEdition(*pack); });
}

// Constructing this object hands AddEditionCommands to the command registry.
const CommandRegistration registration(AddEditionCommands);

}  // namespace
}  // namespace lumoctl
