/*
 * Opens an edition file, checks its header and table of contents, finds the package entry and
 * copies that entry's bytes into a file of its own. Open reads the 296-byte header, checks the
 * magic, follows the little-endian offset at byte 24 to a 4-byte entry count and then to 44-byte
 * entries. It records the offset and length of the first entry named package.opf, matched without
 * regard to case, in m_packageOffset and m_packageLength. ExtractPackageFile needs a successful
 * Open first, because it streams exactly those bytes. Close clears all of this state, and Open
 * calls it both first and on every failure.
 */
#include "lumoextract/LumoExtract.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr std::uint32_t kEditionMagic = 0x0CB00CB0;
constexpr std::uint32_t kHeaderSize = 296;
constexpr std::uint32_t kTocOffsetField = 24;
// An entry holds a name padded with NULs to 32 bytes, then its length at byte 32 and its offset at
// byte 36; bytes 40 to 43 are not read.
constexpr std::uint32_t kEntrySize = 44;
constexpr std::uint32_t kEntryNameSize = 32;
// Far above any real edition: a forged header cannot make the reader allocate or copy gigabytes.
constexpr std::uint64_t kMostEntries = 65536;
constexpr std::uint32_t kMostPackageBytes = 1024 * 1024;

// Builds the value little-endian whatever the host's byte order: the bytes 01 02 00 00 give
// 0x0201, that is 513.
std::uint32_t ReadLe32(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// clear() comes first because a short read earlier leaves eof and fail set, and then seekg and
// read would do nothing. A read that stops at the end of the file returns false, so an offset past
// the end is refused.
bool ReadAt(std::ifstream& file, std::uint64_t offset, unsigned char* buffer, std::size_t size) {
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(file.gcount()) == size;
}

// strnlen stops at 32, so a name that fills all 32 bytes with no NUL never runs on into the length
// field.
std::string EntryName(const unsigned char* entry) {
    const char* name = reinterpret_cast<const char*>(entry);
    return std::string(name, strnlen(name, kEntryNameSize));
}

bool EqualIgnoringCase(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

}  // namespace

int CLumoExtractDLL::Open(const char* editionPath) {
    Close();
    if (editionPath == nullptr) return 1;
    m_edition.open(editionPath, std::ios::binary);
    if (!m_edition) return 1;
    // The file size is measured once here, and every bound below is checked against it.
    m_edition.seekg(0, std::ios::end);
    const auto fileSize = static_cast<std::uint64_t>(m_edition.tellg());

    std::array<unsigned char, kHeaderSize> header{};
    if (!ReadAt(m_edition, 0, header.data(), header.size()) ||
        ReadLe32(header.data()) != kEditionMagic) {
        Close();
        return 1;
    }
    // The offset is held in 64 bits so that the sums below cannot wrap.
    const std::uint64_t tocOffset = ReadLe32(header.data() + kTocOffsetField);
    std::array<unsigned char, 4> countBytes{};
    if (!ReadAt(m_edition, tocOffset, countBytes.data(), countBytes.size())) {
        Close();
        return 1;
    }
    const std::uint64_t count = ReadLe32(countBytes.data());
    // A count of 0x7FFFFFFF fails the cap before anything is allocated. A count of 2 at offset
    // 1000 needs 1000 + 4 + 88 = 1092 bytes of file.
    if (count > kMostEntries || tocOffset + 4 + count * kEntrySize > fileSize) {
        Close();
        return 1;
    }
    std::vector<unsigned char> entries(count * kEntrySize);
    if (!ReadAt(m_edition, tocOffset + 4, entries.data(), entries.size())) {
        Close();
        return 1;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const unsigned char* entry = entries.data() + i * kEntrySize;
        if (!EqualIgnoringCase(EntryName(entry), kPackageEntryName)) continue;
        const std::uint32_t length = ReadLe32(entry + 32);
        const std::uint32_t offset = ReadLe32(entry + 36);
        // The offset and length are added in 64 bits. break ends the search at the first matching
        // entry, even when a later one would fit, and Open then returns 1.
        if (std::uint64_t(offset) + length > fileSize || length > kMostPackageBytes) break;
        m_packageOffset = offset;
        m_packageLength = length;
        return 0;
    }
    Close();
    return 1;
}

int CLumoExtractDLL::ExtractPackageFile(const char* directory, std::string& extractedPath) {
    if (!m_edition.is_open() || directory == nullptr) return 1;
    const std::filesystem::path target = std::filesystem::path(directory) / kPackageEntryName;
    // O_NOFOLLOW makes the open fail when the target is a symbolic link. O_TRUNC replaces an
    // existing plain file, and a new file gets mode 0600.
    const int fd =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 1;

    m_edition.clear();
    m_edition.seekg(m_packageOffset);
    std::array<char, 8192> chunk{};
    std::uint32_t left = m_packageLength;
    bool ok = true;
    // The bytes go in chunks of at most 8192: 20000 bytes are copied as 8192, 8192 and 3616. A
    // length of 0 leaves an empty file.
    while (ok && left > 0) {
        const std::uint32_t want = std::min<std::uint32_t>(left, chunk.size());
        m_edition.read(chunk.data(), want);
        ok = static_cast<std::uint32_t>(m_edition.gcount()) == want &&
             ::write(fd, chunk.data(), want) == static_cast<ssize_t>(want);
        left -= want;
    }
    // The descriptor is always closed, even after a failed copy, and a failing close also counts
    // as failure.
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        std::error_code ignored;
        // The partly written file is removed, and any error from the removal is ignored.
        std::filesystem::remove(target, ignored);
        return 1;
    }
    extractedPath = target.string();
    return 0;
}

void CLumoExtractDLL::Close() {
    if (m_edition.is_open()) m_edition.close();
    // Clearing the stream flags lets the next open and seek start without earlier eof or fail
    // states.
    m_edition.clear();
    m_packageOffset = 0;
    m_packageLength = 0;
}
