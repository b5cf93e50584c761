#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A table of a reply: its column types and its rows. The values are kept packed, a row's values
// one after another in blocks that are never moved, so that a table of many small rows costs no
// more than the lines it was read from.
class CYarfTable {
public:
    using Row = std::vector<std::string_view>;

    void SetTypes(const Row& types);
    void AddRow(const Row& values);

    std::vector<std::string> Types() const;
    std::size_t RowCount() const { return rowCount_; }
    // Calls visit with the values of each row, in order; the views last as long as the table.
    template <typename Visit>
    void ForEachRow(Visit visit) const {
        Row values;
        for (const std::string& block : blocks_) {
            std::size_t start = 0;
            for (std::size_t at = 0; at < block.size(); ++at) {
                if (block[at] == kValueEnd) {
                    values.emplace_back(block.data() + start, at - start);
                    start = at + 1;
                } else if (block[at] == kRowEnd) {
                    visit(values);
                    values.clear();
                    start = at + 1;
                }
            }
        }
    }
    // Every row as copies, for small tables.
    std::vector<std::vector<std::string>> Rows() const;

private:
    // Neither can be part of a value: a line ends at '\n' and its fields at '|'.
    static constexpr char kValueEnd = '|';
    static constexpr char kRowEnd = '\n';

    std::string types_;
    std::vector<std::string> blocks_;
    std::size_t packedBytes_ = 0;
    std::size_t rowCount_ = 0;
};
