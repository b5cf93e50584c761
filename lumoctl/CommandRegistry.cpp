/*
 * Collects the command groups that static objects in the command files register, then adds them
 * all to the CLI app; top-level groups are shared by name.
 */
#include "lumoctl/CommandRegistry.h"

#include <functional>
#include <vector>

namespace lumoctl {
namespace {

std::vector<CommandGroup>& RegisteredGroups() {
    // A function-local static exists on first use, even when registrations in other files run
    // before this file's statics.
    static std::vector<CommandGroup> groups;
    return groups;
}

}  // namespace

CommandRegistration::CommandRegistration(CommandGroup group) {
    RegisteredGroups().push_back(group);
}

void AddRegisteredCommands(CLI::App& app, const GlobalOptions& options) {
    for (CommandGroup group : RegisteredGroups()) group(app, options);
}

CLI::App& FindOrAddGroup(CLI::App& app, const std::string& name, const std::string& description) {
    for (CLI::App* existing : app.get_subcommands(std::function<bool(CLI::App*)>{})) {
        if (existing->get_name() == name) return *existing;
    }
    CLI::App* group = app.add_subcommand(name, description);
    group->require_subcommand(1);
    return *group;
}

}  // namespace lumoctl
