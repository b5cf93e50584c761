/*
 * Translates the help of a CLI11 command tree into the user's language and builds the message
 * shown when a command line cannot be parsed. TranslateHelp walks the tree depth first. For each
 * command it relabels the formatter's headings and value-type names, translates the command's
 * description and its options' descriptions, and renames the CLI11 default groups "Options" and
 * "Subcommands". It only rewrites text already set, so it must run after every command has been
 * added.
 */
#include "lumoctl/HelpTranslation.h"

#include <functional>

#include "library/Translation.h"
#include "lumoctl/ParseErrorText.h"

namespace lumoctl {
namespace {

using lumo::Tr;

// CLI11's own words in the help: headings, and the names of value types after an option.
void TranslateLabels(CLI::FormatterBase& formatter) {
    // N_ marks each label for the catalogue. The untranslated text stays the key that the
    // formatter looks labels up by, and Tr supplies the text shown.
    const char* labels[] = {N_("Usage"),       N_("OPTIONS"),  N_("SUBCOMMAND"), N_("SUBCOMMANDS"),
                            N_("Positionals"), N_("REQUIRED"), N_("Env"),        N_("Needs"),
                            N_("Excludes"),    N_("TEXT"),     N_("INT"),        N_("UINT"),
                            N_("FLOAT"),       N_("BOOLEAN")};
    for (const char* label : labels) formatter.label(label, Tr(label));
}

// Options without a description are left alone. Only the CLI11 default group name "Options" is
// translated; a group named in code keeps its name.
void TranslateOptions(CLI::App& app) {
    for (CLI::Option* option : app.get_options()) {
        if (!option->get_description().empty())
            option->description(Tr(option->get_description().c_str()));
        if (option->get_group() == "Options") option->group(Tr(N_("Options")));
    }
}

}  // namespace

// Recurses into every subcommand; the empty filter function makes get_subcommands return all of
// them.
void TranslateHelp(CLI::App& app) {
    TranslateLabels(*app.get_formatter());
    if (!app.get_description().empty()) app.description(Tr(app.get_description().c_str()));
    TranslateOptions(app);
    for (CLI::App* command : app.get_subcommands(std::function<bool(CLI::App*)>{})) {
        // As with options, only the default "Subcommands" group is renamed.
        if (command->get_group() == "Subcommands") command->group(Tr(N_("Subcommands")));
        TranslateHelp(*command);
    }
}

// The CLI11 error text first goes through ParseErrorText, and a hint to run --help is then added.
std::string ParseFailureMessage(const CLI::App*, const CLI::Error& error) {
    return lumo::Fill(Tr("%1\nRun with --help for more information.\n"),
                      {ParseErrorText(error.what())});
}

}  // namespace lumoctl
