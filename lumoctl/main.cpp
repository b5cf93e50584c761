/*
 * Entry point of lumoctl: it sets up translations, builds the command line with its global
 * options, lets every registered command add its subcommands, then parses and runs the one chosen.
 * A parse error exits through CLI11's own handling, and a CommandFailure thrown by a command
 * prints its message on stderr and returns its exit code. Translations must start before any text
 * is built, and the commands must be added before the help is translated.
 */
#include <cstdio>
#include <iostream>

#include "library/Translation.h"
#include "lumo_version.h"
#include "lumoctl/CommandRegistry.h"
#include "lumoctl/HelpTranslation.h"

using lumo::Tr;

int main(int argc, char** argv) {
    // Started first, so every Tr and N_ text below is translated.
    lumo::StartTranslations();
    lumoctl::GlobalOptions options;
    CLI::App app{
        N_("lumoctl: the lumoshelf library, the reader and its fonts from the command line")};
    app.set_help_flag("-h,--help", N_("Print this help message and exit"));
    app.set_version_flag("--version", std::string("lumoctl ") + LUMO_PRODUCT_VERSION,
                         N_("Display program version information and exit"));
    // Running lumoctl without a subcommand is a parse error, not a silent success.
    app.require_subcommand(1);
    app.option_defaults()->always_capture_default();
    app.add_option("--settings", options.settingsFile,
                   "Settings file (default: $LUMOSHELF_SETTINGS or the user's settings.ini)");
    app.add_option("--port", options.port, "Serial port: COM1..COM6 or a device path");
    app.add_option("--speed", options.speedMask,
                   "Speed bits: 16=115200 8=57600 4=19200 2=9600 1=2400");
    app.add_option("--log", options.logFile, "Write the link log to this file");
    app.failure_message(lumoctl::ParseFailureMessage);

    // Commands are added before TranslateHelp so their help texts are translated as well.
    lumoctl::AddRegisteredCommands(app, options);
    lumoctl::TranslateHelp(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    } catch (const lumoctl::CommandFailure& failure) {
        // Flushes what a command already printed to stdout, so it comes out before the error line.
        std::fflush(stdout);
        std::cerr << lumo::Fill(Tr("lumoctl: %1"), {failure.message}) << '\n';
        return failure.exitCode;
    }
    return 0;
}
