// lumoctl settings: read and change the settings file from a shell. The values the preferences
// dialog changes go through the same checks as there.
#include <iostream>
#include <memory>
#include <string>

#include "library/Preferences.h"
#include "library/SettingsStore.h"
#include "library/Translation.h"
#include "lumoctl/CommandRegistry.h"
#include "lumoctl/ConnectedWorker.h"

namespace lumoctl {

using lumo::Fill;
using lumo::Tr;
using lumo::TrN;
namespace {

// The section, name and value parsed from the command line; get leaves value empty.
struct SettingOptions {
    std::string section;
    std::string name;
    std::string value;
};

// Reads the settings file read-only and prints the raw string; a value that is absent fails rather
// than printing an empty line.
void GetSetting(const GlobalOptions& options, const SettingOptions& setting) {
    const CLXSettingsStore settings(SettingsPathOf(options));
    std::string value;
    if (!settings.ReadString(setting.section, setting.name, value))
        throw CommandFailure{
            Fill(Tr("no value %1 in the section %2"), {setting.name, setting.section})};
    std::cout << value << '\n';
}

// Values known as preferences go through StorePreference, with its checks and failure reason; any
// other section and name are written unchecked as a plain string.
void SetSetting(const GlobalOptions& options, const SettingOptions& setting) {
    CLXSettingsStore settings(SettingsPathOf(options));
    std::string why;
    if (const Preference* preference = FindPreference(setting.section, setting.name)) {
        if (!StorePreference(settings, *preference, setting.value, why))
            throw CommandFailure{Fill(Tr("%1: %2"), {Tr(preference->label), why})};
        if (preference->movesLibrary)
            std::cout << Tr("The library's new place is used from the next start.") << '\n';
        return;
    }
    // WriteString takes the value first, then section and name.
    if (!settings.WriteString(setting.value, setting.section, setting.name))
        throw CommandFailure{settings.WriteProblem()};
}

void AddSettingsCommands(CLI::App& app, const GlobalOptions& options) {
    CLI::App& group = FindOrAddGroup(app, "settings", "The settings file");
    // Shared by get and set, and kept alive by the callbacks that capture it.
    auto setting = std::make_shared<SettingOptions>();

    CLI::App* get = group.add_subcommand("get", "Print one value");
    get->add_option("SECTION", setting->section, "Section, such as \"Data Locations\"")->required();
    get->add_option("NAME", setting->name, "Name of the value")->required();
    get->callback([&options, setting] { GetSetting(options, *setting); });

    CLI::App* set = group.add_subcommand(
        "set", "Change one value; the preferences' values are checked as the dialog checks them");
    set->add_option("SECTION", setting->section, "Section, such as \"Data Locations\"")->required();
    set->add_option("NAME", setting->name, "Name of the value")->required();
    set->add_option("VALUE", setting->value, "The new value (\"\" to empty it)")->required();
    set->callback([&options, setting] { SetSetting(options, *setting); });
}

const CommandRegistration registration(AddSettingsCommands);

}  // namespace
}  // namespace lumoctl
