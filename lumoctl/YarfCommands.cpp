// lumoctl yarf show: reads a file as a server's reply and prints what it holds.
#include <iostream>
#include <memory>

#include "library/FileUtil.h"
#include "library/Translation.h"
#include "lumoctl/CommandRegistry.h"
#include "lumoctl/ConsoleOnline.h"
#include "online/CollectingRequest.h"
#include "online/YarfInMessage.h"

namespace lumoctl {

using lumo::Fill;
using lumo::Tr;
using lumo::TrN;
namespace {

// The file to show and whether to print it as JSON.
struct ShowOptions {
    std::string file;
    bool json = false;
};

void ShowYarf(const ShowOptions& options) {
    // The read is capped at the reply limit, so a larger file fails here as if it could not be
    // read.
    const auto bytes = lumo::ReadWholeFile(options.file, CLXCollectingRequest::kReplyLimit);
    if (!bytes)
        throw CommandFailure{Fill(Tr("cannot read %1 (or it is over 64 MiB)"), {options.file})};
    CYarfInMessage message;
    // The message is printed whatever the parse found, as far as it holds values.
    message.Parse(bytes->data(), bytes->size());
    if (options.json) {
        PrintYarfJson(message, {});
        return;
    }
    PrintYarf(message, {});
}

void AddYarfCommands(CLI::App& app, const GlobalOptions&) {
    CLI::App& yarf = FindOrAddGroup(app, "yarf", "Messages in the server's yarf format");
    // Kept alive by the callback that captures it.
    auto options = std::make_shared<ShowOptions>();
    CLI::App* show = yarf.add_subcommand("show", "Read a file as a reply and print it");
    show->add_option("FILE", options->file, "The message")->required();
    show->add_flag("--json", options->json, "Print it as JSON");
    show->callback([options] { ShowYarf(*options); });
}

const CommandRegistration registration(AddYarfCommands);

}  // namespace
}  // namespace lumoctl
