#pragma once

#include <string>
#include <string_view>

namespace lumowriter {

// Text for HTML or XML content and attributes: &, <, > and " escaped, and control characters
// other than tab and line ends left out (XML cannot carry them).
std::string MarkupEscaped(const std::string& text);
// The same, appended to out.
void AppendMarkupEscaped(std::string& out, std::string_view text);

}  // namespace lumowriter
