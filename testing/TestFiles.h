#pragma once

// Edition, font and pattern bytes made in memory for the reader and link tests.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumotest {

// An edition: the 296-byte header, one content entry of `contentSize` bytes and an info entry
// holding `info` (INI text without a section line).
std::vector<uint8_t> MakeEdition(const std::string& info, std::size_t contentSize = 100);
// The same with the given page content.
std::vector<uint8_t> MakeEdition(const std::string& info, const std::vector<uint8_t>& content);
// An edition of about `size` bytes whose page is plain text with line ends.
std::vector<uint8_t> MakeTextEdition(const std::string& title, std::size_t size);

// The 116-byte header of an LXF font naming itself `name` at `pointSize`.
std::vector<uint8_t> MakeFontHeader(const std::string& name, int pointSize);

// Bytes that differ from one position to the next, so that a lost or moved byte shows.
std::vector<uint8_t> PatternBytes(std::size_t size, uint8_t seed = 1);

std::vector<uint8_t> Bytes(const std::string& text);
std::string Text(const std::vector<uint8_t>& bytes);

}  // namespace lumotest
