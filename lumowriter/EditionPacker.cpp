/*
 * Packs an edition into one binary file in memory and writes it to disk. PackEdition checks the
 * info fields and orders the entries: the info entry first, the caller's contents next, and the
 * package entry last when there is one. PackEntries then lays out a fixed-size header, a table of
 * contents holding each entry's name, size, offset and flags, and the entries' bytes in that same
 * order. WriteEdition packs and then calls WriteFileDurably, which writes a temporary file, syncs
 * it and renames it over the target. Every number is stored little-endian.
 */
#include "lumowriter/EditionPacker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "lumowriter/MarkupEscape.h"

namespace lumowriter {
namespace {

// Stores the value low byte first, so 0x11223344 becomes the bytes 44 33 22 11 at at..at+3; the
// caller must already have room for the four bytes.
void Put32(std::string& bytes, size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// Grows the string by four zero bytes and fills them, so the table of contents can be built by
// appending alone.
void Append32(std::string& bytes, std::uint32_t value) {
    bytes.append(4, '\0');
    Put32(bytes, bytes.size() - 4, value);
}

}  // namespace

// Joins the fields without any check; PackEdition rejects CR, LF and a '=' in a name before this
// runs, so each field stays on a line of its own.
std::string InfoText(const EditionInfo& info) {
    std::string text;
    for (const auto& [name, value] : info) text += name + "=" + value + "\r\n";
    return text;
}

// Title and author are escaped, so markup characters in them stay text inside the XML.
std::string PackageXml(const std::string& title, const std::string& author) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n  <metadata>\n"
           "    <dc-metadata>\n      <Title>" +
           MarkupEscaped(title) + "</Title>\n      <Creator>" + MarkupEscaped(author) +
           "</Creator>\n    </dc-metadata>\n  </metadata>\n</package>\n";
}

bool PackEdition(const EditionLayout& layout, std::string& edition, std::string& error) {
    // Names and values are both checked for CR and LF, but only names for '='; a value may hold
    // '='.
    for (const auto& [name, value] : layout.info) {
        if ((name + value).find_first_of("\r\n") != std::string::npos ||
            name.find('=') != name.npos) {
            error = "info field " + name + " holds a line break or '='";
            return false;
        }
    }
    std::vector<EditionEntry> entries;
    // The info entry takes the first slot; the contents follow in the caller's order.
    entries.push_back({"info", InfoText(layout.info), kEntryInfo});
    entries.insert(entries.end(), layout.contents.begin(), layout.contents.end());
    // An empty packageXml means the file gets no package entry at all.
    if (!layout.packageXml.empty())
        entries.push_back({"package.opf", layout.packageXml, kEntryPackage});
    return PackEntries(kEditionMagic, entries, edition, error);
}

bool PackEntries(std::uint32_t magic, const std::vector<EditionEntry>& entries, std::string& file,
                 std::string& error) {
    // The table of contents is a 4-byte count followed by 44 bytes per entry: a 32-byte padded
    // name, then size, offset and flags. With two entries it is 92 bytes long, so the first
    // entry's data starts at 296 + 92 = 388.
    const size_t tocSize = 4 + entries.size() * kEntrySize;
    size_t offset = kHeaderSize + tocSize;
    std::string toc;
    Append32(toc, static_cast<std::uint32_t>(entries.size()));
    for (const EditionEntry& entry : entries) {
        // Names may be 1 to 31 bytes, so the 32-byte name field keeps at least one trailing zero
        // byte.
        if (entry.name.empty() || entry.name.size() > kMaxEntryName) {
            error = "entry name \"" + entry.name + "\" must be 1 to 31 bytes";
            return false;
        }
        std::string name = entry.name;
        name.resize(32, '\0');
        toc += name;
        Append32(toc, static_cast<std::uint32_t>(entry.data.size()));
        // Offsets only grow, so if any cast here truncated a value, the final total is also over
        // the limit checked below and the file is refused.
        Append32(toc, static_cast<std::uint32_t>(offset));
        Append32(toc, entry.flags);
        offset += entry.data.size();
    }
    // By now offset is the size of the whole file.
    if (offset > 0xFFFFFFFFu) {
        error = "the file would be larger than 4 GB";
        return false;
    }

    // The header starts as zeros. Only the magic at byte 0, the 16-bit version at 4, the header
    // size at 24 and the file length at 28 are filled in.
    file.assign(kHeaderSize, '\0');
    Put32(file, 0, magic);
    file[4] = static_cast<char>(kEditionFormatVersion & 0xFF);
    file[5] = static_cast<char>(kEditionFormatVersion >> 8);
    Put32(file, 24, static_cast<std::uint32_t>(kHeaderSize));
    Put32(file, 28, static_cast<std::uint32_t>(offset));
    // The data follows the table in the same order as its entries, which keeps the offsets
    // computed above true.
    file += toc;
    for (const EditionEntry& entry : entries) file += entry.data;
    return true;
}

bool WriteEdition(const EditionLayout& layout, const std::string& path, std::string& error) {
    std::string edition;
    if (!PackEdition(layout, edition, error)) return false;
    return WriteFileDurably(path, edition, error);
}

bool WriteFileDurably(const std::string& path, const std::string& bytes, std::string& error) {
    // mkstemp replaces the trailing XXXXXX in place and creates a unique file beside the target,
    // so the later rename stays within one folder.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = "The file " + path + " could not be made: " + std::strerror(errno) + ".";
        return false;
    }
    size_t written = 0;
    // Partial writes are continued and EINTR is retried; a result of zero or an error ends the
    // loop short.
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        written += static_cast<size_t>(count);
    }
    // errno can still be zero when write returned 0, so EIO stands in as the cause.
    const int writeError = written == bytes.size() ? 0 : (errno ? errno : EIO);
    const bool synced = writeError == 0 && ::fsync(fd) == 0;
    // errno is captured right after fsync, before close can overwrite it.
    const int syncError = errno;
    const bool closed = ::close(fd) == 0;
    if (writeError || !synced || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        // The cause is that of the first step that failed; for a failed close or rename the
        // current errno is used. The temporary file is removed, so nothing is left behind.
        const int cause = writeError ? writeError : (!synced ? syncError : errno);
        ::unlink(temporary.c_str());
        error = "The file " + path + " could not be written: " + std::strerror(cause) + ".";
        return false;
    }
    // Syncing the folder makes the rename itself durable. An empty parent means the current
    // folder. A failure here is ignored, because the file is already in place.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

}  // namespace lumowriter
