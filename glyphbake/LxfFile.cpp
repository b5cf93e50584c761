/*
 * Converts LXF headers to and from their 116-byte little-endian form and holds a whole file for
 * reading back. EncodeLxfHeader and DecodeLxfHeader share one field list, so both walk the integer
 * fields in the same order. Parse decodes the header and accepts the bytes only when
 * CheckConsistency finds that the offsets, sizes and file length agree. After that, Width, Image
 * and Ink index the stored bytes without checking the length again.
 */
#include "glyphbake/LxfFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace glyphbake {
namespace {

// The name follows the magic and the version. The integer fields start after its 64 bytes, at
// offset 72.
constexpr std::size_t kNameOffset = 8;

// Writes the least significant byte first whatever the host's byte order, so 0x01020304 is stored
// as 04 03 02 01.
void PutWord(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t GetWord(const uint8_t* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// The integer fields from offset 72 on, in file order.
template <typename Header>
auto NumberFields(Header& header) {
    // Eleven 4-byte fields from offset 72 fill the header up to 116 bytes. Reordering this list
    // changes the file layout for both encoding and decoding.
    return std::array{&header.glyphBitmapSize, &header.pointSize,        &header.rows,
                      &header.cellWidth,       &header.firstChar,        &header.lastChar,
                      &header.fixedField,      &header.widthTableOffset, &header.bitmapOffset,
                      &header.descent,         &header.extraRows};
}

// Returns an empty string when the header fits the file; otherwise returns the message of the
// first check that fails.
std::string CheckConsistency(const LxfHeader& header, std::size_t fileSize) {
    if (header.magic != LXF_MAGIC) return "not an LXF file (bad magic)";
    if (header.version != LXF_VERSION)
        return "unsupported LXF version " + std::to_string(header.version);
    // Negative values are refused before they reach the size arithmetic below.
    if (header.rows < 0 || header.cellWidth < 0 || header.firstChar < 0 ||
        header.lastChar < header.firstChar) {
        return "header holds impossible cell or character range values";
    }
    // Computed in 64 bits so that a huge row count cannot overflow. For example, 16 rows at width
    // 10 must give 32.
    if (int64_t{header.glyphBitmapSize} != int64_t{header.rows} * header.BytesPerRow()) {
        return "glyph bitmap size does not match rows and cell width";
    }
    const int64_t count = header.CharCount();
    // Accepts only the layout the converter writes: width bytes straight after the header, and
    // images straight after the widths.
    if (header.widthTableOffset != static_cast<int32_t>(LXF_HEADER_SIZE) ||
        int64_t{header.bitmapOffset} != int64_t{LXF_HEADER_SIZE} + count) {
        return "table offsets do not match the character range";
    }
    // Once this matches, every code's image lies inside the file, which Image and Ink depend on.
    const int64_t expected = header.bitmapOffset + count * header.glyphBitmapSize;
    if (static_cast<int64_t>(fileSize) != expected) {
        return "file holds " + std::to_string(fileSize) + " bytes, the header promises " +
               std::to_string(expected);
    }
    return {};
}

}  // namespace

std::string LxfHeader::NameText() const {
    // Stops at the first zero byte, or takes all 64 bytes when there is none.
    return std::string(name.data(), strnlen(name.data(), name.size()));
}

std::array<uint8_t, LXF_HEADER_SIZE> EncodeLxfHeader(const LxfHeader& header) {
    std::array<uint8_t, LXF_HEADER_SIZE> bytes{};
    PutWord(&bytes[0], header.magic);
    PutWord(&bytes[4], header.version);
    std::memcpy(&bytes[kNameOffset], header.name.data(), LXF_NAME_SIZE);
    uint8_t* at = &bytes[kNameOffset + LXF_NAME_SIZE];
    for (const int32_t* field : NumberFields(header)) {
        // Negative values are stored as their two's-complement bit pattern and come back unchanged
        // when decoded.
        PutWord(at, static_cast<uint32_t>(*field));
        at += 4;
    }
    return bytes;
}

LxfHeader DecodeLxfHeader(std::span<const uint8_t, LXF_HEADER_SIZE> bytes) {
    LxfHeader header;
    header.magic = GetWord(&bytes[0]);
    header.version = GetWord(&bytes[4]);
    std::memcpy(header.name.data(), &bytes[kNameOffset], LXF_NAME_SIZE);
    const uint8_t* at = &bytes[kNameOffset + LXF_NAME_SIZE];
    for (int32_t* field : NumberFields(header)) {
        *field = static_cast<int32_t>(GetWord(at));
        at += 4;
    }
    return header;
}

LxfFont::LxfFont(LxfHeader header, std::vector<uint8_t> bytes)
    : header_(header), bytes_(std::move(bytes)) {}

std::optional<LxfFont> LxfFont::Parse(std::vector<uint8_t> bytes, std::string& error) {
    // Checked first, because the fixed-size span below needs a full 116 bytes.
    if (bytes.size() < LXF_HEADER_SIZE) {
        error = "file is shorter than an LXF header";
        return std::nullopt;
    }
    const LxfHeader header =
        DecodeLxfHeader(std::span<const uint8_t, LXF_HEADER_SIZE>(bytes.data(), LXF_HEADER_SIZE));
    error = CheckConsistency(header, bytes.size());
    if (!error.empty()) return std::nullopt;
    return LxfFont(header, std::move(bytes));
}

std::optional<LxfFont> LxfFont::ReadFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    // The extra parentheses keep this declaration from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // Only bad() counts as a read failure; an empty or short file is left for Parse to judge.
    if (in.bad()) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    return Parse(std::move(bytes), error);
}

uint8_t LxfFont::Width(int code) const {
    // The width of code c sits at widthTableOffset + (c - firstChar). Codes outside the range give
    // 0.
    return Holds(code) ? bytes_[header_.widthTableOffset + (code - header_.firstChar)] : 0;
}

std::span<const uint8_t> LxfFont::Image(int code) const {
    if (!Holds(code)) return {};
    const std::size_t size = static_cast<std::size_t>(header_.glyphBitmapSize);
    // With firstChar 32, 32-byte images and bitmapOffset 211, code 65 starts at 211 + 33*32 =
    // 1267.
    const std::size_t offset =
        static_cast<std::size_t>(header_.bitmapOffset) + (code - header_.firstChar) * size;
    return std::span<const uint8_t>(bytes_).subspan(offset, size);
}

bool LxfFont::Ink(int code, int x, int row) const {
    // The x bound covers whole bytes, so padding pixels past cellWidth can still be read.
    if (x < 0 || x >= header_.BytesPerRow() * 8 || row < 0 || row >= header_.rows) return false;
    const std::span<const uint8_t> cell = Image(code);
    if (cell.empty()) return false;
    const uint8_t byte = cell[row * header_.BytesPerRow() + x / 8];
    // Bit 0 is the leftmost pixel, so x = 9 reads bit 1 of the row's second byte.
    return (byte >> (x % 8)) & 1;
}

}  // namespace glyphbake
