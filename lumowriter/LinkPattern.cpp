/*
 * Matches text against a small POSIX-style extended regular expression, without backtracking.
 * Compile parses the expression with Parser into a tree of Nodes and character sets. Builder then
 * expands that tree into a flat list of states, writing each repeat out once per allowed
 * occurrence. Search runs all live states at once over the text, one byte at a time, so its work
 * is bounded by the text's length times the number of states, which Builder caps at kMostStates. ^
 * and $ match only at the text's start and end.
 */
#include "lumowriter/LinkPattern.h"

#include <cctype>
#include <cstring>
#include <utility>

namespace lumowriter {
namespace {

// Groups inside groups and repeats of repeats; the expression's length bounds them anyway.
constexpr int kDeepest = 200;
// A Repeat's most when it has no upper bound, as after '*', '+' or "{m,}".
constexpr int kUnbounded = -1;

// children are indexes into the node vector and chars an index into the set vector, so both
// vectors can grow while the tree is built. least and most count a Repeat's occurrences.
struct Node {
    enum Kind { Empty, Chars, LineStart, LineEnd, Concat, Alternatives, Repeat } kind = Empty;
    std::vector<int> children;
    int chars = -1;
    int least = 0;
    int most = kUnbounded;
};

using CharSet = std::bitset<256>;

// Tests c with the <cctype> function for the named class. An unknown name matches nothing, but
// Bracket lets through only names IsClassName knows.
bool InClass(const std::string& name, unsigned char c) {
    static const std::pair<const char*, int (*)(int)> kClasses[] = {
        {"alpha", std::isalpha}, {"digit", std::isdigit}, {"alnum", std::isalnum},
        {"upper", std::isupper}, {"lower", std::islower}, {"space", std::isspace},
        {"blank", std::isblank}, {"punct", std::ispunct}, {"print", std::isprint},
        {"graph", std::isgraph}, {"cntrl", std::iscntrl}, {"xdigit", std::isxdigit},
    };
    for (const auto& [className, test] : kClasses)
        if (name == className) return test(c) != 0;
    return false;
}

bool IsClassName(const std::string& name) {
    static const char* const kNames[] = {"alpha", "digit", "alnum", "upper", "lower", "space",
                                         "blank", "punct", "print", "graph", "cntrl", "xdigit"};
    for (const char* known : kNames)
        if (name == known) return true;
    return false;
}

}  // namespace

// Reads the expression into a tree of nodes; any fault makes it fail.
class LinkPattern::Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // True only when the whole expression was read, so a stray ')', as in "a)", stops Alternatives
    // early and fails here.
    bool Parse(std::vector<Node>& nodes, std::vector<CharSet>& sets, int& root) {
        nodes_ = &nodes;
        sets_ = &sets;
        root = Alternatives(0);
        return ok_ && at_ == text_.size();
    }

private:
    bool AtEnd() const { return at_ >= text_.size(); }
    char Peek() const { return text_[at_]; }
    // Moves at_ to the end so every loop stops, and returns -1 in place of a node index. Callers
    // check ok_ before using an index.
    int Fail() {
        ok_ = false;
        at_ = text_.size();
        return -1;
    }
    int Add(Node node) {
        nodes_->push_back(std::move(node));
        return static_cast<int>(nodes_->size()) - 1;
    }
    int AddChars(const CharSet& chars) {
        sets_->push_back(chars);
        Node node;
        node.kind = Node::Chars;
        node.chars = static_cast<int>(sets_->size()) - 1;
        return Add(std::move(node));
    }

    // depth counts the groups and stacked quantifiers around this point; past kDeepest the
    // expression is refused, which bounds the recursion. A lone branch is returned as itself, with
    // no Alternatives node.
    int Alternatives(int depth) {
        if (depth > kDeepest) return Fail();
        Node node;
        node.kind = Node::Alternatives;
        node.children.push_back(Sequence(depth));
        while (ok_ && !AtEnd() && Peek() == '|') {
            ++at_;
            node.children.push_back(Sequence(depth));
        }
        return node.children.size() == 1 ? node.children.front() : Add(std::move(node));
    }

    // Stops at '|' or ')' for the caller to handle. An empty branch, such as the right side of
    // "a|", is an empty Concat, which matches the empty string.
    int Sequence(int depth) {
        Node node;
        node.kind = Node::Concat;
        while (ok_ && !AtEnd() && Peek() != '|' && Peek() != ')')
            node.children.push_back(Repeated(depth));
        return Add(std::move(node));
    }

    int Repeated(int depth) {
        int atom = Atom(depth);
        // ^ and $ can't take a quantifier, so "^*" fails.
        const bool anchor = ok_ && ((*nodes_)[atom].kind == Node::LineStart ||
                                    (*nodes_)[atom].kind == Node::LineEnd);
        // Stacked quantifiers nest, so "a*?" is a Repeat of a Repeat and counts one level deeper.
        while (ok_ && !AtEnd() && std::strchr("*+?{", Peek()) != nullptr) {
            if (anchor || ++depth > kDeepest) return Fail();
            Node node;
            node.kind = Node::Repeat;
            node.children = {atom};
            const char quantifier = text_[at_++];
            // The defaults, least 0 and most unbounded, give '*'. '+' raises least to 1 and '?'
            // lowers most to 1.
            if (quantifier == '+') node.least = 1;
            if (quantifier == '?') node.most = 1;
            if (quantifier == '{' && !Bounds(node.least, node.most)) return Fail();
            atom = Add(std::move(node));
        }
        return atom;
    }

    // "{m}", "{m,}" or "{m,n}" after the brace.
    bool Bounds(int& least, int& most) {
        // "{3}" gives 3 to 3, "{3,}" 3 to unbounded and "{3,5}" 3 to 5. "{,5}", "{5,3}" and a
        // missing '}' fail.
        if (!Number(least)) return false;
        most = least;
        if (!AtEnd() && Peek() == ',') {
            ++at_;
            most = kUnbounded;
            if (!AtEnd() && Peek() != '}' && (!Number(most) || most < least)) return false;
        }
        if (AtEnd() || Peek() != '}') return false;
        ++at_;
        return true;
    }

    // Needs at least one digit. A count above kMostStates fails at once, since each occurrence
    // takes at least one state and such a count could never be built.
    bool Number(int& value) {
        if (AtEnd() || !std::isdigit(static_cast<unsigned char>(Peek()))) return false;
        value = 0;
        while (!AtEnd() && std::isdigit(static_cast<unsigned char>(Peek()))) {
            value = value * 10 + (text_[at_++] - '0');
            if (value > static_cast<int>(kMostStates)) return false;
        }
        return true;
    }

    // Called only when a character is left that is not '|' or ')'. A quantifier where an atom
    // should be, as in "*a" or "a|+b", fails.
    int Atom(int depth) {
        const char c = text_[at_++];
        switch (c) {
            case '(': {
                const int inside = Alternatives(depth + 1);
                if (AtEnd() || Peek() != ')') return Fail();
                ++at_;
                return inside;
            }
            case '*':
            case '+':
            case '?':
            case '{':
                return Fail();
            case '.': {
                // '.' is every byte except NUL.
                CharSet any;
                any.set();
                any.reset(0);
                return AddChars(any);
            }
            case '^':
                return Add(Node{Node::LineStart, {}, -1, 0, 0});
            case '$':
                return Add(Node{Node::LineEnd, {}, -1, 0, 0});
            case '[':
                return Bracket();
            // A backslash makes the next byte literal, whatever it is: "\." is a dot and "\d" the
            // letter d.
            case '\\':
                if (AtEnd()) return Fail();
                return Literal(text_[at_++]);
            default:
                return Literal(c);
        }
    }

    int Literal(char c) {
        CharSet one;
        one.set(static_cast<unsigned char>(c));
        return AddChars(one);
    }

    // A bracket expression after its '['; a ']' first in it is one of its characters.
    int Bracket() {
        // For example, "[]a-c]" holds ']', a, b and c. A '-' just before the closing ']' is a
        // member itself, as in "[a-]".
        CharSet chars;
        // Negation flips all 256 bits at the end, so "[^a]" also matches NUL, unlike '.'.
        const bool negated = !AtEnd() && Peek() == '^';
        if (negated) ++at_;
        for (bool first = true;; first = false) {
            if (AtEnd()) return Fail();
            if (Peek() == ']' && !first) {
                ++at_;
                break;
            }
            // A class such as "[:digit:]" adds each byte its test accepts. It can't begin a range;
            // a '-' may follow it only just before ']'.
            if (text_.substr(at_, 2) == "[:") {
                const std::size_t end = text_.find(":]", at_ + 2);
                if (end == std::string_view::npos) return Fail();
                const std::string name(text_.substr(at_ + 2, end - at_ - 2));
                if (!IsClassName(name)) return Fail();
                for (int c = 0; c < 256; ++c)
                    if (InClass(name, static_cast<unsigned char>(c))) chars.set(c);
                at_ = end + 2;
                if (!AtEnd() && Peek() == '-' && text_.substr(at_, 2) != "-]") return Fail();
                continue;
            }
            // Collating elements and equivalence classes are refused.
            if (text_.substr(at_, 2) == "[." || text_.substr(at_, 2) == "[=") return Fail();
            const auto low = static_cast<unsigned char>(text_[at_++]);
            unsigned char high = low;
            if (text_.substr(at_, 1) == "-" && text_.substr(at_, 2) != "-]") {
                ++at_;
                if (AtEnd() || text_.substr(at_, 2) == "[:" || text_.substr(at_, 2) == "[." ||
                    text_.substr(at_, 2) == "[=")
                    return Fail();
                high = static_cast<unsigned char>(text_[at_++]);
                // A reversed range such as "z-a" fails.
                if (high < low) return Fail();
                // "a-b-c": a range cannot start where another ends.
                if (!AtEnd() && Peek() == '-' && text_.substr(at_, 2) != "-]") return Fail();
            }
            for (int c = low; c <= high; ++c) chars.set(c);
        }
        if (negated) chars.flip();
        return AddChars(chars);
    }

    std::string_view text_;
    std::size_t at_ = 0;
    bool ok_ = true;
    std::vector<Node>* nodes_ = nullptr;
    std::vector<CharSet>* sets_ = nullptr;
};

// Turns the tree into states, a repeat's part once for each time it may come.
class LinkPattern::Builder {
public:
    Builder(const std::vector<Node>& nodes, std::vector<State>& states)
        : nodes_(nodes), states_(states) {}

    // The state where the whole expression starts; -1 when it needs too many states.
    int Build(int root) {
        // Every exit the root leaves open is led to the Match state, added last.
        Piece whole = Compile(root, 0);
        const int match = Add(State{State::Match});
        Join(whole, match);
        return ok_ ? whole.start : -1;
    }

private:
    // A part of the machine: where it starts and the ways out that are still open.
    struct Piece {
        // -1 while the piece is empty; Then uses this to take the second piece whole.
        int start = -1;
        std::vector<std::pair<int, bool>> exits;  // state, and whether it is its second way
    };

    // Past kMostStates it records the failure and returns 0, a valid index, so building can go on
    // without writing out of range. Join stops writing once ok_ is false, and Build returns -1.
    int Add(State state) {
        if (states_.size() >= kMostStates) {
            ok_ = false;
            return 0;
        }
        states_.push_back(state);
        return static_cast<int>(states_.size()) - 1;
    }
    Piece Single(State::Kind kind, int chars = -1) {
        const int state = Add(State{kind, -1, -1, chars});
        return Piece{state, {{state, false}}};
    }
    // Points each open exit of from at to: for a Split's second way that is out1, for any other
    // exit it is out.
    void Join(const Piece& from, int to) {
        if (!ok_) return;
        for (const auto& [state, second] : from.exits)
            (second ? states_[state].out1 : states_[state].out) = to;
    }
    // Puts second after first: first's exits lead into second, and second's exits become the
    // result's.
    Piece Then(Piece first, Piece second) {
        if (first.start < 0) return second;
        Join(first, second.start);
        first.exits = std::move(second.exits);
        return first;
    }

    Piece Compile(int index, int depth) {
        const Node& node = nodes_[index];
        // A second bound on recursion, looser than the parser's, since groups and repeats here
        // also pass through Concat and Alternatives nodes. Past it the build fails, and a Jump
        // still gives the caller a valid piece.
        if (!ok_ || depth > 2 * kDeepest + 2) {
            ok_ = false;
            return Single(State::Jump);
        }
        switch (node.kind) {
            case Node::Empty:
                return Single(State::Jump);
            case Node::Chars:
                return Single(State::Chars, node.chars);
            case Node::LineStart:
                return Single(State::LineStart);
            case Node::LineEnd:
                return Single(State::LineEnd);
            case Node::Concat: {
                Piece piece;
                for (const int child : node.children)
                    piece = Then(piece, Compile(child, depth + 1));
                // An empty sequence becomes a Jump, which passes without reading, so callers
                // always get a non-empty piece.
                return piece.start < 0 ? Single(State::Jump) : piece;
            }
            case Node::Alternatives: {
                // Each further branch goes behind a new Split whose ways are the branches so far
                // and the new one. For example, "a|b|c" gives Split(Split(a, b), c), with the
                // exits of all three branches left open.
                Piece piece = Compile(node.children.front(), depth + 1);
                for (std::size_t i = 1; i < node.children.size() && ok_; ++i) {
                    Piece other = Compile(node.children[i], depth + 1);
                    const int split = Add(State{State::Split, piece.start, other.start});
                    piece.start = split;
                    piece.exits.insert(piece.exits.end(), other.exits.begin(), other.exits.end());
                }
                return piece;
            }
            case Node::Repeat:
                return Repeat(node, depth);
        }
        return Single(State::Jump);
    }

    // The part is compiled afresh for each occurrence, never shared. "a{2,4}" gives a, a, then
    // twice a Split that either reads another a or skips on. "a{2,}" ends in a loop Split whose
    // first way reads a and returns to it and whose second way leaves. "a{0}" has no occurrences
    // and becomes a Jump.
    Piece Repeat(const Node& node, int depth) {
        const int child = node.children.front();
        Piece piece;
        for (int i = 0; i < node.least && ok_; ++i) piece = Then(piece, Compile(child, depth + 1));
        if (node.most == kUnbounded) {
            Piece again = Compile(child, depth + 1);
            const int split = Add(State{State::Split, again.start});
            // The copy's exits lead back to the split, closing the loop; the split's second way is
            // the piece's only open exit.
            Join(again, split);
            piece = Then(piece, Piece{split, {{split, true}}});
        } else {
            for (int i = node.least; i < node.most && ok_; ++i) {
                Piece maybe = Compile(child, depth + 1);
                const int split = Add(State{State::Split, maybe.start});
                maybe.start = split;
                maybe.exits.emplace_back(split, true);
                piece = Then(piece, maybe);
            }
        }
        return piece.start < 0 ? Single(State::Jump) : piece;
    }

    const std::vector<Node>& nodes_;
    std::vector<State>& states_;
    bool ok_ = true;
};

// Empty when the expression is longer than kLongestExpression, doesn't parse, or needs more than
// kMostStates states. The parser writes character sets straight into the pattern, while the node
// tree lives only while the states are built.
std::optional<LinkPattern> LinkPattern::Compile(std::string_view expression) {
    if (expression.size() > kLongestExpression) return std::nullopt;
    LinkPattern pattern;
    std::vector<Node> nodes;
    int root = -1;
    if (!Parser(expression).Parse(nodes, pattern.sets_, root)) return std::nullopt;
    pattern.start_ = Builder(nodes, pattern.states_).Build(root);
    if (pattern.start_ < 0) return std::nullopt;
    return pattern;
}

// Adds state, and every state it leads to without reading a character, to the states of one
// position of the text, marked as added there; true when one of them is the match.
bool LinkPattern::Add(Walk& walk, std::vector<int>& states, int state, std::size_t mark,
                      bool atStart, bool atEnd) const {
    std::vector<int>& waiting = walk.waiting;
    std::vector<std::size_t>& added = walk.added;
    waiting.assign(1, state);
    while (!waiting.empty()) {
        const int current = waiting.back();
        waiting.pop_back();
        // A state already added under this mark is skipped. This stops loops of Splits and Jumps,
        // as from "(a*)*", and keeps each Chars state in states at most once.
        if (current < 0 || added[current] == mark) continue;
        added[current] = mark;
        const State& s = states_[current];
        switch (s.kind) {
            case State::Match:
                // Reaching Match ends the work at once, because Search only needs to know whether
                // some match exists.
                return true;
            case State::Chars:
                states.push_back(current);
                break;
            case State::Jump:
                waiting.push_back(s.out);
                break;
            case State::Split:
                waiting.push_back(s.out1);
                waiting.push_back(s.out);
                break;
            // The anchors pass only where Search says the position is the text's start or end, so
            // they don't match at line breaks inside the text.
            case State::LineStart:
                if (atStart) waiting.push_back(s.out);
                break;
            case State::LineEnd:
                if (atEnd) waiting.push_back(s.out);
                break;
        }
    }
    return false;
}

// Each list holds the Chars states live before one byte. A list built at position p uses mark p+1,
// and its successors use p+2, the same mark the next round uses when it adds start_ again, so no
// state is added twice and added never needs clearing. An empty text is tried once, at position 0,
// where both anchors hold: "^$" matches only an empty text.
bool LinkPattern::Search(std::string_view text) const {
    Walk walk;
    // Marks start at 1, so the zero fill never equals a mark.
    walk.added.assign(states_.size(), 0);
    std::vector<int> current, next;
    for (std::size_t position = 0;; ++position) {
        // A match may start at any position.
        if (Add(walk, current, start_, position + 1, position == 0, position == text.size()))
            return true;
        if (position == text.size()) return false;
        next.clear();
        // Each live state whose set holds the byte moves on to its out, added under the next
        // position's mark.
        const auto c = static_cast<unsigned char>(text[position]);
        for (const int state : current) {
            const State& s = states_[state];
            if (sets_[s.chars].test(c) &&
                Add(walk, next, s.out, position + 2, false, position + 1 == text.size()))
                return true;
        }
        current.swap(next);
    }
}

}  // namespace lumowriter
