#pragma once

#include <CLI/CLI.hpp>

namespace lumoctl {

// Puts the help of app and of every command below it into the user's language: the descriptions
// given where the commands are made (the catalogue collects them from there), the headings and
// the names of value types. Option and command names stay as they are.
void TranslateHelp(CLI::App& app);

// The message for a command line that cannot be parsed, in the user's language.
std::string ParseFailureMessage(const CLI::App* app, const CLI::Error& error);

}  // namespace lumoctl
