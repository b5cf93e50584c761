/*
 * Registers every field of SimulatorOptions as a CLI11 option or flag, bound to the given struct
 * so that parsing the app writes the values straight into it. The struct must already hold its
 * defaults when this runs, since capture_default_str shows each field's current value as the
 * default in the help. The checks refuse bad values during parsing: probabilities outside 0 to 1,
 * speed bits outside 1 to 31, handles outside 1 to 255, missing replacement files and missing seed
 * folders.
 */
#include "lumosim/SimulatorOptions.h"

#include <CLI/CLI.hpp>
#include <map>

namespace lumosim {
namespace {

// The shared check for the three fault probabilities, so 0 means never and 1 means every byte or
// answer.
auto Probability() { return CLI::Range(0.0, 1.0); }

}  // namespace

// CLI11 keeps references to the fields of o, so o must outlive the app's parsing.
void AddSimulatorOptions(CLI::App& app, SimulatorOptions& o) {
    app.add_option("--flash", o.flash, "Folder that holds the reader's files")
        ->capture_default_str();
    app.add_option("--flash-size", o.flashSize, "Capacity of the flash in bytes")
        ->capture_default_str();
    app.add_option("--link", o.link, "Also make this symbolic link to the device path");
    app.add_option("--id", o.identifier, "The reader's identifier")->capture_default_str();
    app.add_option("--firmware", o.firmware, "The reader's firmware version text")
        ->capture_default_str();
    // The five bits listed in the help add up to 31, so the range takes any non-empty mix of them
    // and refuses 0, which would accept no speed.
    app.add_option("--speeds", o.speeds,
                   "Speed bits the reader accepts: 16=115200 8=57600 4=19200 2=9600 1=2400")
        ->check(CLI::Range(1u, 31u))
        ->capture_default_str();
    app.add_flag("--pace", o.pace, "Bytes take the time they take at the negotiated speed");
    app.add_flag("--strict-speed", o.strictSpeed,
                 "Bytes are lost while the host's port speed differs from the reader's");
    app.add_option("--drop", o.drop, "Probability that a byte is lost, either way")
        ->check(Probability());
    app.add_option("--corrupt", o.corrupt, "Probability that a byte is changed, either way")
        ->check(Probability());
    app.add_option("--bad-length", o.badLength,
                   "Probability that an answer carries a wrong packet length field")
        ->check(Probability());
    app.add_flag("--short-identity", o.shortIdentity,
                 "Send the identity without the zeros that fill it to 40 bytes");
    app.add_option("--seed", o.seed, "Seed of the fault injection")->capture_default_str();
    app.add_flag("--silent", o.silent, "Plugged in but not answering");
    // CheckedTransformer with ignore_case turns "BAD" or "Bad" into NackMode::BadFrames and fails
    // parsing on any word missing from this map.
    const std::map<std::string, NackMode> nackModes = {
        {"never", NackMode::Never}, {"bad", NackMode::BadFrames}, {"always", NackMode::Always}};
    app.add_option("--nack", o.nack,
                   "Answer with a negative acknowledgement: never, bad (frames that fail the "
                   "checks) or always")
        ->transform(CLI::CheckedTransformer(nackModes, CLI::ignore_case));
    // With extra arguments refused, each --refuse takes one pattern, so two patterns need the
    // option twice, as in --refuse '*.LXF' --refuse 'secret*'.
    app.add_option("--refuse", o.refuse,
                   "Refuse to create or open files matching this pattern (repeatable)")
        ->allow_extra_args(false);
    app.add_option("--status-file", o.statusFile,
                   "Send this file as the status file instead of the reader's own")
        ->check(CLI::ExistingFile);
    app.add_option("--title-list", o.titleList,
                   "Send this file as the title list instead of the reader's own")
        ->check(CLI::ExistingFile);
    app.add_option("--titles-from", o.seedTitles,
                   "Copy the editions and markups of this folder, and of its owner folders, into "
                   "the flash at start: titles that no library sent")
        ->check(CLI::ExistingDirectory);
    app.add_option("--first-handle", o.firstHandle, "First file handle given out (1-255)")
        ->check(CLI::Range(1u, 255u))
        ->capture_default_str();
    // No default string is captured because abortAfter is optional; without the option it stays
    // empty.
    app.add_option("--abort-after", o.abortAfter,
                   "Abort every transfer once this many bytes have passed");
    app.add_option("--busy", o.busyAfterFileMs, "Milliseconds the reader stays busy after a file")
        ->capture_default_str();
    app.add_option("--restart-time", o.restartTimeMs,
                   "Milliseconds a RESET command keeps the reader silent")
        ->capture_default_str();
    app.add_flag("--restart-on-update", o.restartOnUpdate,
                 "Restart, silent for --restart-time, once new reader software is stored");
    // The short and long names are one flag.
    app.add_flag("-v,--verbose", o.verbose, "Log what the reader does to standard error");
}

}  // namespace lumosim
