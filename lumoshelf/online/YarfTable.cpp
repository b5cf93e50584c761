/*
 * Packs a table's types and rows into strings, with '|' after each value and '\n' after each row.
 * Types and rows are read back by splitting on those characters.
 */
#include "online/YarfTable.h"

#include <algorithm>

namespace {

// A new block is a quarter of what the table holds, within these bounds, or one row when that
// is larger: what a block leaves unused stays small beside the table.
constexpr std::size_t kSmallestBlock = 256;
constexpr std::size_t kLargestBlock = 1024 * 1024;

std::size_t PackedSize(const CYarfTable::Row& values) {
    // Counts one byte per value for its '|' and one for the row's '\n': {"ab","c"} packs as
    // "ab|c|\n", 6 bytes.
    std::size_t size = 1;
    for (const std::string_view value : values) size += value.size() + 1;
    return size;
}

}  // namespace

void CYarfTable::SetTypes(const Row& types) {
    types_.clear();
    types_.reserve(PackedSize(types));
    for (const std::string_view type : types) {
        types_ += type;
        types_ += kValueEnd;
    }
}

void CYarfTable::AddRow(const Row& values) {
    const std::size_t size = PackedSize(values);
    // A row never spans two blocks. It goes into a new block when the last block has too little
    // unused capacity, so appending never reallocates a block.
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < size) {
        std::string block;
        // With 8000 bytes packed so far, a new block reserves 2000; a 5000-byte row would reserve
        // 5000 instead.
        block.reserve(std::max(size, std::clamp(packedBytes_ / 4, kSmallestBlock, kLargestBlock)));
        blocks_.push_back(std::move(block));
    }
    std::string& block = blocks_.back();
    for (const std::string_view value : values) {
        block += value;
        block += kValueEnd;
    }
    block += kRowEnd;
    packedBytes_ += size;
    ++rowCount_;
}

std::vector<std::string> CYarfTable::Types() const {
    std::vector<std::string> types;
    std::size_t start = 0;
    for (std::size_t end; (end = types_.find(kValueEnd, start)) != std::string::npos;
         start = end + 1)
        types.emplace_back(types_, start, end - start);
    return types;
}

std::vector<std::vector<std::string>> CYarfTable::Rows() const {
    std::vector<std::vector<std::string>> rows;
    ForEachRow([&rows](const Row& values) { rows.emplace_back(values.begin(), values.end()); });
    return rows;
}
