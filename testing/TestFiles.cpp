/*
 * Builds test inputs in memory. Editions come from EditionBuilder with a page entry and an info
 * entry, and text editions repeat one sentence as their page. The font header is a fixed-size
 * block with little-endian fields, and the pattern bytes depend on their position. Bytes and Text
 * convert between byte vectors and strings without changing any byte.
 */
#include "testing/TestFiles.h"

#include <algorithm>
#include <cstring>

#include "testing/EditionBuilder.h"

namespace lumotest {

std::vector<uint8_t> MakeEdition(const std::string& info, std::size_t contentSize) {
    std::vector<uint8_t> content(contentSize);
    // Content bytes step by 7 and wrap at 256: byte 37 is 259 mod 256, which is 3.
    for (std::size_t i = 0; i < contentSize; ++i) content[i] = static_cast<uint8_t>(i * 7);
    return MakeEdition(info, content);
}

std::vector<uint8_t> MakeEdition(const std::string& info, const std::vector<uint8_t>& content) {
    EditionBuilder edition;
    edition.entries = {{"page1.html", Text(content)}, {"info", info, 0x2}};
    return Bytes(edition.Build());
}

std::vector<uint8_t> MakeTextEdition(const std::string& title, std::size_t size) {
    const std::string line =
        "The reader turns the page, and the lamp in the window burns on into the night.\r\n";
    std::string text;
    while (text.size() < size) text += line;
    // Cuts the repeated line to exactly `size` bytes, so the last line may be partial; a size of 0
    // gives an empty page.
    text.resize(size);
    return MakeEdition("Title=" + title + "\r\n", std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> MakeFontHeader(const std::string& name, int pointSize) {
    std::string bytes(116, '\0');
    PutLe32(bytes, 0, 0x0DF00EE0);
    PutLe32(bytes, 4, 3);
    // Copies at most 63 bytes of the name, starting at offset 8; the rest of the 116 bytes stays
    // zero, so a shorter name is followed by zeros.
    bytes.replace(8, std::min<std::size_t>(name.size(), 63), name, 0, 63);
    PutLe32(bytes, 76, static_cast<uint32_t>(pointSize));
    return Bytes(bytes);
}

std::vector<uint8_t> PatternBytes(std::size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    // The i / 251 term shifts the pattern after every 251 bytes, so byte 256 (with seed 1: 0 + 1 +
    // 1 = 2) differs from byte 0 (1).
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + seed + i / 251);
    return bytes;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace lumotest
