/*
 * Puts the command-line parser's English messages into the user's language. A fixed table pairs
 * regular expressions with functions that build the translated sentence from the captured groups.
 * ParseErrorText tries the entries in table order with a whole-message match and returns the first
 * entry's sentence, or the message unchanged when none matches. Order matters: "A subcommand is
 * required" must come before the general "(.+) is required", which would match it too.
 */
#include "lumoctl/ParseErrorText.h"

#include <regex>
#include <vector>

#include "library/Translation.h"

namespace lumoctl {
namespace {

using lumo::Fill;
using lumo::Tr;
using lumo::TrN;

struct KnownMessage {
    std::regex pattern;
    // The sentence in the user's language made of the pattern's groups.
    std::string (*text)(const std::smatch& groups);
};

const std::vector<KnownMessage>& KnownMessages() {
    // A function-local static, built once on first use; C++11 makes that first build thread-safe.
    static const std::vector<KnownMessage> messages = {
        {std::regex("The following arguments? (?:was|were) not expected: (.*)"),
         [](const std::smatch& groups) {
             // A space in the captured list is taken to mean several arguments, so "--a --b" gets
             // the plural sentence.
             const bool several = groups[1].str().find(' ') != std::string::npos;
             return Fill(TrN("This argument was not expected: %1",
                             "These arguments were not expected: %1", several ? 2 : 1),
                         {groups[1].str()});
         }},
        {std::regex("A subcommand is required"),
         [](const std::smatch&) { return std::string(Tr("A command is required.")); }},
        {std::regex("(.+) is required"),
         [](const std::smatch& groups) { return Fill(Tr("%1 is required."), {groups[1].str()}); }},
        {std::regex("Could not convert: (.+) = (.*)"),
         [](const std::smatch& groups) {
             // The value, group 2, leads the translated sentence and the option, group 1, follows
             // it.
             return Fill(Tr("%2 is not a value that %1 takes."),
                         {groups[1].str(), groups[2].str()});
         }},
        {std::regex("(.+): Should be true/false or a number"),
         [](const std::smatch& groups) {
             return Fill(Tr("%1 takes true, false or a number."), {groups[1].str()});
         }},
        {std::regex("(.+): ([0-9]+) required (.+) missing"),
         [](const std::smatch& groups) {
             // At most the first nine digits are parsed, so std::stoul cannot overflow; "3"
             // selects the plural form "needs 3 values".
             return Fill(TrN("%1 needs a value.", "%1 needs %2 values.",
                             std::stoul(groups[2].str().substr(0, 9))),
                         {groups[1].str(), groups[2].str()});
         }},
        {std::regex("(.+) requires (.+)"),
         [](const std::smatch& groups) {
             return Fill(Tr("%1 goes only with %2."), {groups[1].str(), groups[2].str()});
         }},
        {std::regex("(.+) excludes (.+)"),
         [](const std::smatch& groups) {
             return Fill(Tr("%1 cannot be given with %2."), {groups[1].str(), groups[2].str()});
         }},
    };
    return messages;
}

}  // namespace

std::string ParseErrorText(const std::string& message) {
    for (const KnownMessage& known : KnownMessages()) {
        std::smatch groups;
        if (std::regex_match(message, groups, known.pattern)) return known.text(groups);
    }
    // Any message the table does not know stays in English, as the parser wrote it.
    return message;
}

}  // namespace lumoctl
