#pragma once

#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumowriter {

// A POSIX extended regular expression that says which links an edition build follows. It is
// matched by walking all its states along the text at once, never by trying paths one after
// another: the time grows with the text's length times the expression's size, and nothing
// recurses with the text, whatever page the link came from.
class LinkPattern {
public:
    static constexpr std::size_t kLongestExpression = 1024;
    // A larger expression (say "(a{200}){200}") is refused rather than built.
    static constexpr std::size_t kMostStates = 20000;

    // Nothing when the expression is not a valid extended regular expression or is too large.
    static std::optional<LinkPattern> Compile(std::string_view expression);

    // True when the expression matches somewhere in text.
    bool Search(std::string_view text) const;

private:
    struct State {
        enum Kind { Chars, Jump, Split, LineStart, LineEnd, Match } kind = Jump;
        int out = -1;
        int out1 = -1;   // Split's second way
        int chars = -1;  // Chars: the index of its set
    };
    class Parser;
    class Builder;
    // What a search keeps while it goes: for each state, 1 + the position whose states hold it
    // (0: none yet), and the states still to look at.
    struct Walk {
        std::vector<std::size_t> added;
        std::vector<int> waiting;
    };

    bool Add(Walk& walk, std::vector<int>& states, int state, std::size_t mark, bool atStart,
             bool atEnd) const;

    std::vector<State> states_;
    std::vector<std::bitset<256>> sets_;
    int start_ = -1;
};

}  // namespace lumowriter
