// The link filter on any expression and any link: the first line is the expression, the rest the
// link. Whatever they are, the filter answers in time linear in the link, without recursion;
// for short ones its answer is the standard library's.
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string_view>

#include "lumowriter/LinkPattern.h"

namespace {

// Short enough for std::regex, which tries one path after another, to answer in time.
constexpr std::size_t kComparedLength = 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const std::string_view expression = input.substr(0, lineEnd);
    const std::string_view link =
        lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);
    const auto pattern = lumowriter::LinkPattern::Compile(expression);
    if (!pattern) return 0;
    const bool found = pattern->Search(link);
    if (expression.size() > kComparedLength || link.size() > kComparedLength) return 0;
    try {
        const std::regex standard(expression.begin(), expression.end(), std::regex::extended);
        if (std::regex_search(link.begin(), link.end(), standard) != found) std::abort();
    } catch (const std::regex_error&) {
        // An expression that only this filter takes.
    }
    return 0;
}
