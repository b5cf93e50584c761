/*
 * Writes and reads the library file's binary encoding. Integers are little-endian, and strings and
 * counts carry a length prefix that widens through 0xFF and 0xFFFF escape markers. The reader
 * walks a byte view with a position, and throws CLXArchiveError with a translated message when a
 * read would pass the end or meets an unsupported string form.
 */
#include "library/Archive.h"
#include "library/Translation.h"

void CLXArchiveWriter::WriteU16(std::uint16_t value) {
    bytes_ += static_cast<char>(value & 0xFF);
    bytes_ += static_cast<char>(value >> 8);
}

void CLXArchiveWriter::WriteU32(std::uint32_t value) {
    WriteU16(static_cast<std::uint16_t>(value & 0xFFFF));
    WriteU16(static_cast<std::uint16_t>(value >> 16));
}

void CLXArchiveWriter::WriteString(std::string_view text) {
    const size_t length = text.size();
    // Under 255 the length takes one byte. Up to 0xFFFD it is 0xFF followed by a U16, so 300 is FF
    // 2C 01; anything longer is FF FF FF plus a U32. The U16 value 0xFFFE is never written,
    // because the reader takes it to mean wide characters.
    if (length < 0xFF) {
        bytes_ += static_cast<char>(length);
    } else {
        bytes_ += static_cast<char>(0xFF);
        if (length < 0xFFFE) {
            WriteU16(static_cast<std::uint16_t>(length));
        } else {
            WriteU16(0xFFFF);
            WriteU32(static_cast<std::uint32_t>(length));
        }
    }
    bytes_.append(text);
}

void CLXArchiveWriter::WriteCount(std::uint64_t count) {
    // For example, 70000 is FF FF then 70 11 01 00.
    if (count < 0xFFFF) {
        WriteU16(static_cast<std::uint16_t>(count));
    } else {
        WriteU16(0xFFFF);
        WriteU32(static_cast<std::uint32_t>(count));
    }
}

std::string_view CLXArchiveReader::Take(size_t size) {
    // Checked before taking, so a short read throws without moving the position.
    if (size > Remaining()) throw CLXArchiveError(lumo::Tr("the library file ends early"));
    std::string_view part = bytes_.substr(position_, size);
    position_ += size;
    return part;
}

std::uint16_t CLXArchiveReader::ReadU16() {
    std::string_view part = Take(2);
    return static_cast<std::uint16_t>(static_cast<unsigned char>(part[0]) |
                                      (static_cast<unsigned char>(part[1]) << 8));
}

std::uint32_t CLXArchiveReader::ReadU32() {
    // Two statements fix the order, low half first. Inside one expression the two ReadU16 calls
    // would be unsequenced.
    std::uint32_t low = ReadU16();
    return low | (static_cast<std::uint32_t>(ReadU16()) << 16);
}

std::string CLXArchiveReader::ReadString() {
    std::uint64_t length = static_cast<unsigned char>(Take(1)[0]);
    if (length == 0xFF) {
        length = ReadU16();
        if (length == 0xFFFE)
            throw CLXArchiveError(lumo::Tr("wide-character strings are not supported"));
        if (length == 0xFFFF) length = ReadU32();
    }
    return std::string(Take(static_cast<size_t>(length)));
}

std::uint64_t CLXArchiveReader::ReadCount() {
    std::uint64_t count = ReadU16();
    if (count == 0xFFFF) count = ReadU32();
    return count;
}
