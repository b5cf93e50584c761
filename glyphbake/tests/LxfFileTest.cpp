/*
 * Checks the LXF encoder and parser against one hand-built two-glyph font. SampleFile lays out the
 * encoded header, then one width byte per code, then each glyph's bitmap. The tests read header
 * words back at fixed little-endian offsets, parse widths and pixels, and damage single bytes to
 * see Parse refuse them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "glyphbake/LxfFile.h"

namespace glyphbake {
namespace {

LxfHeader SampleHeader() {
    LxfHeader header;
    std::strcpy(header.name.data(), "12pt Sample");
    header.pointSize = 12;
    header.cellWidth = 9;  // two bytes per row
    header.rows = 3;
    // Must equal rows times bytes per row, 3 × 2; the "bitmap size off" case breaks exactly this.
    header.glyphBitmapSize = 6;
    header.firstChar = 32;
    header.lastChar = 33;
    // 118 is the 116 that the encoder writes at offset 100, plus the two width bytes that
    // SampleFile places before the bitmaps.
    header.bitmapOffset = 118;
    header.descent = 4;
    header.extraRows = 2;
    return header;
}

std::vector<uint8_t> SampleFile() {
    const auto header = EncodeLxfHeader(SampleHeader());
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), {5, 7});                          // widths of 32 and 33
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0});              // 32: empty
    // The low bit of a byte is its leftmost pixel: row 0 byte 0 = 0x01 inks x 0, and row 1 byte 1
    // = 0x01 inks x 8.
    bytes.insert(bytes.end(), {0x01, 0x00, 0x00, 0x01, 0, 0});  // 33: pixels (0,0) and (8,1)
    return bytes;
}

uint32_t WordAt(const std::vector<uint8_t>& bytes, std::size_t offset) {
    // The top byte is widened to uint32_t before the shift by 24, since a promoted int shifted
    // that far could overflow.
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

TEST(LxfFile, HeaderFieldsSitAtTheirOffsetsLittleEndian) {
    const std::vector<uint8_t> bytes = SampleFile();
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4)),
              (std::vector<uint8_t>{0xE0, 0x0E, 0xF0, 0x0D}));
    EXPECT_EQ(WordAt(bytes, 4), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[8])), "12pt Sample");
    // SampleHeader never sets the words at 96 and 100, so their 32 and 116 come from
    // EncodeLxfHeader itself.
    const std::pair<std::size_t, uint32_t> fields[] = {{72, 6},    {76, 12}, {80, 3},  {84, 9},
                                                       {88, 32},   {92, 33}, {96, 32}, {100, 116},
                                                       {104, 118}, {108, 4}, {112, 2}};
    for (const auto& [offset, value] : fields) EXPECT_EQ(WordAt(bytes, offset), value) << offset;
}

TEST(LxfFile, ReadsWidthsAndPixelsBack) {
    std::string error;
    const std::optional<LxfFont> font = LxfFont::Parse(SampleFile(), error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->Header().NameText(), "12pt Sample");
    EXPECT_EQ(font->Width(33), 7);
    EXPECT_EQ(font->Width(34), 0);
    EXPECT_TRUE(font->Ink(33, 0, 0));
    EXPECT_TRUE(font->Ink(33, 8, 1));
    EXPECT_FALSE(font->Ink(33, 1, 0));
    EXPECT_FALSE(font->Ink(32, 0, 0));
}

TEST(LxfFile, RefusesFilesThatDisagreeWithTheirHeader) {
    struct Damage {
        const char* what;
        void (*apply)(std::vector<uint8_t>&);
    };
    // Byte 92 is the low byte of lastChar, so 31 falls below firstChar 32; byte 95 is its top
    // byte, so 0x7F makes it huge; byte 72 is glyphBitmapSize.
    const Damage damages[] = {
        {"bad magic", [](std::vector<uint8_t>& b) { b[0] = 0; }},
        {"other version", [](std::vector<uint8_t>& b) { b[4] = 2; }},
        {"last byte missing", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"extra byte", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"bitmap size off", [](std::vector<uint8_t>& b) { b[72] = 5; }},
        {"range reversed", [](std::vector<uint8_t>& b) { b[92] = 31; }},
        {"huge last char", [](std::vector<uint8_t>& b) { b[95] = 0x7F; }},
        {"header cut", [](std::vector<uint8_t>& b) { b.resize(100); }},
    };
    for (const Damage& damage : damages) {
        std::vector<uint8_t> bytes = SampleFile();
        damage.apply(bytes);
        std::string error;
        // Every refusal must also leave a message in error.
        EXPECT_FALSE(LxfFont::Parse(bytes, error)) << damage.what;
        EXPECT_FALSE(error.empty()) << damage.what;
    }
}

}  // namespace
}  // namespace glyphbake
