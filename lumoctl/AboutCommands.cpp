/*
 * Adds a version subcommand that prints the product name and version; the static registration
 * hands it to the command registry.
 */
#include <iostream>

#include "lumo_version.h"
#include "lumoctl/CommandRegistry.h"

namespace lumoctl {
namespace {

void AddAboutCommands(CLI::App& app, const GlobalOptions&) {
    app.add_subcommand("version", "Print the product version")->callback([] {
        std::cout << "lumoshelf " << LUMO_PRODUCT_VERSION << '\n';
    });
}

const CommandRegistration registration(AddAboutCommands);

}  // namespace
}  // namespace lumoctl
