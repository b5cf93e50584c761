#include "lumowriter/LinkPattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lumowriter::LinkPattern;

bool Matches(const std::string& expression, const std::string& text) {
    const auto pattern = LinkPattern::Compile(expression);
    EXPECT_TRUE(pattern) << expression;
    return pattern && pattern->Search(text);
}

TEST(LinkPattern, MatchesAsAnExtendedRegularExpressionAnywhereInTheLink) {
    struct Case {
        const char* expression;
        const char* text;
        bool found;
    };
    const Case cases[] = {
        {"chapter", "http://a.example/book/chapter2.html", true},
        {"^http://a\\.example/", "http://a.example/x", true},
        {"^a\\.example", "http://a.example/x", false},
        {"\\.html?$", "http://a.example/x.htm", true},
        {"\\.html?$", "http://a.example/x.html#top", false},
        {"(one|two)/[0-9]+", "http://a.example/two/12", true},
        {"(one|two)/[0-9]+", "http://a.example/three/12", false},
        {"x{2,3}y", "axxy", true},
        {"x{2,3}y", "axy", false},
        {"x{2}y", "xxxy", true},
        {"^x{2}y", "xxxy", false},
        {"[[:digit:]]+-[[:alpha:]]", "12-b", true},
        {"[^a-c]", "abc", false},
        {"[]x]", "]", true},
        {"[a-]", "-", true},
        {"a.c", "a\nc", true},
        {"(|z)q", "q", true},
        {"a**b", "b", true},
        {"a$b", "a$b", false},
        {"a\\$b", "a$b", true},
        {"", "anything", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expression) + " in " + c.text);
        EXPECT_EQ(Matches(c.expression, c.text), c.found);
    }
}

TEST(LinkPattern, RefusesWhatIsNoExpressionAndWhatIsTooLarge) {
    const std::string refused[] = {"(unclosed",
                                   "a)",
                                   "*a",
                                   "a|+b",
                                   "^*",
                                   "x{3,2}",
                                   "x{",
                                   "x{a}",
                                   "[z-a]",
                                   "[a",
                                   "[[:nothing:]]",
                                   "a\\",
                                   "(a{200}){200}",
                                   std::string(LinkPattern::kLongestExpression + 1, 'a'),
                                   std::string(500, '(') + "a" + std::string(500, ')')};
    for (const std::string& expression : refused) {
        SCOPED_TRACE(expression.substr(0, 40));
        EXPECT_FALSE(LinkPattern::Compile(expression));
    }
}

// Expressions that make a matcher which tries one path after another take minutes, or run out
// of stack, on a long link; here they take time in proportion to the link.
TEST(LinkPattern, LongLinksAreMatchedWithoutBacktracking) {
    const std::string link = "http://a.example/" + std::string(300 * 1024, 'x');
    EXPECT_FALSE(Matches("x+y", link));
    EXPECT_FALSE(Matches("(a|x)*z", link));
    EXPECT_TRUE(Matches("^http://[^/]+/x*$", link));
    EXPECT_TRUE(Matches("(x|xx)+$", link));
}

}  // namespace
