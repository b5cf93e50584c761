#pragma once

#include <string>

namespace lumoctl {

// The message of the command-line parser (CLI11 writes it in English) in the user's language,
// for the mistakes a user makes: an argument not expected, a value missing or not understood, an
// option that needs or excludes another. Any other message stays as it is.
std::string ParseErrorText(const std::string& message);

}  // namespace lumoctl
