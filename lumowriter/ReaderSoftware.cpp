/*
 * Builds reader software packages and reads their version back. PackReaderSoftware turns each part
 * into an entry, appends a VERSION entry made by VersionImage and leaves the layout to
 * PackEntries. ReaderSoftwareVersion walks the package's entry table itself to find that entry,
 * then hands its bytes to VersionOfImage, which undoes VersionImage.
 */
#include "lumowriter/ReaderSoftware.h"

#include "lumowriter/EditionPacker.h"

namespace lumowriter {
namespace {

// Reads four bytes at at as a little-endian word, highest byte first: 01 02 03 04 gives
// 0x04030201. Callers make sure at + 4 fits in bytes.
std::uint32_t Le32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

bool IsSystemImage(std::string_view bytes) {
    return bytes.size() >= kSystemImageHeaderSize && Le32(bytes, 0) == kSystemImageMagic;
}

std::string Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// An image that already has the magic comes back unchanged, so typeCode is ignored for it;
// otherwise the zero-filled header gets the magic lowest byte first, as Le32 reads it.
std::string SystemImage(std::string_view bytes, std::uint8_t typeCode) {
    if (IsSystemImage(bytes)) return std::string(bytes);
    std::string image(kSystemImageHeaderSize, '\0');
    for (int i = 0; i < 4; ++i)
        image[static_cast<std::size_t>(i)] = static_cast<char>(kSystemImageMagic >> (8 * i));
    image[kSystemImageTypeAt] = static_cast<char>(typeCode);
    image += bytes;
    return image;
}

std::string VersionImage(const std::string& version) { return SystemImage(version + "\n", 0); }

std::optional<std::string> VersionOfImage(std::string_view image) {
    if (!IsSystemImage(image)) return std::nullopt;
    std::string version = Trimmed(image.substr(kSystemImageHeaderSize));
    // Trimming keeps inner line breaks, so an image holding two lines is refused rather than read
    // as one version.
    if (version.empty() || version.find_first_of("\r\n") != std::string::npos) return std::nullopt;
    return version;
}

bool PackReaderSoftware(const std::vector<SoftwarePart>& parts, const std::string& version,
                        std::string& package, std::string& error) {
    if (version.empty() || version.find_first_of("\r\n/") != std::string::npos) {
        error = "the version must be one line of text without '/'";
        return false;
    }
    std::vector<EditionEntry> entries;
    // The reserved name is refused so the package holds one VERSION entry, the one added below.
    for (const SoftwarePart& part : parts) {
        if (part.name == kVersionPartName) {
            error = "a part may not be named " + std::string(kVersionPartName);
            return false;
        }
        entries.push_back({part.name, part.image, kEntryContent});
    }
    entries.push_back({kVersionPartName, VersionImage(version), kEntryContent});
    return PackEntries(kReaderSoftwareMagic, entries, package, error);
}

std::optional<std::string> ReaderSoftwareVersion(std::string_view package) {
    if (package.size() < kHeaderSize + 4 || Le32(package, 0) != kReaderSoftwareMagic)
        return std::nullopt;
    // The count follows the header; each entry has a 32-byte name field, then its length and
    // offset as words at 32 and 36.
    const std::uint64_t count = Le32(package, kHeaderSize);
    if (kHeaderSize + 4 + count * kEntrySize > package.size()) return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t entry = kHeaderSize + 4 + static_cast<std::size_t>(i) * kEntrySize;
        const std::string_view name = package.substr(entry, 32);
        // The name field is cut at its first NUL; a name filling all 32 bytes is compared whole.
        if (name.substr(0, name.find('\0')) != kVersionPartName) continue;
        const std::uint64_t length = Le32(package, entry + 32);
        const std::uint64_t offset = Le32(package, entry + 36);
        // Summed in 64 bits, so two words near 2^32 cannot wrap past the check.
        if (offset + length > package.size()) return std::nullopt;
        return VersionOfImage(package.substr(offset, length));
    }
    return std::nullopt;
}

}  // namespace lumowriter
