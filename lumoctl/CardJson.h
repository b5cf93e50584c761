#pragma once

// Cards in JSON as lumoctl prints them: indented by two, keys in alphabetical order, and texts
// that are not UTF-8 with their bad bytes replaced. A listing is written card by card, so that
// its memory does not grow with the library.

#include <ostream>
#include <string>

#include "library/LXCard.h"

namespace lumoctl {

// Appends the card as a JSON object whose inner lines are indented one level deeper than depth;
// a negative index is left out.
void AppendCardJson(std::string& out, const CLXCard& card, int index, int depth);

// A JSON array of cards written to a stream as the cards come.
class CardJsonArray {
public:
    explicit CardJsonArray(std::ostream& stream) : stream_(stream) {}
    void Add(const CLXCard& card, int index);
    // Closes the array and writes what is left.
    void Finish();

private:
    std::ostream& stream_;
    std::string pending_;
    bool empty_ = true;
};

}  // namespace lumoctl
