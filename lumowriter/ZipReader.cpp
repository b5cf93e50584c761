/*
 * Opens a ZIP archive held in memory with libzip and hands out each entry's bytes within a
 * ZipLimits. The constructor counts entries from the end record before libzip loads anything. It
 * then opens the archive under a process-wide lock and maps each checked name to its index. Read
 * checks the stated sizes, the encryption and the compression ratio before unpacking, then holds
 * the bytes read to the stated size. Once problem_ is set, by the constructor or by a read, every
 * later Read returns nothing.
 */
#include "lumowriter/ZipReader.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace lumowriter {
namespace {

// The end record's fixed part; a comment of up to 0xFFFF bytes may follow it.
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kLongestComment = 0xFFFF;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kReadChunk = 64 * 1024;

// Little-endian read, highest byte first: bytes 34 12 with width 2 give 0x1234. Callers keep at +
// width within bytes.
std::uint64_t Little(std::string_view bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// A name that would climb out of the folder a book unpacks into, or cannot be named at all.
bool UnsafeName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return true;
    if (name.size() > 1 && name[1] == ':') return true;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20) return true;
    // Checks each part between '/' or '\', so "a/../b" is refused and "a..b" is not; the loop runs
    // once past the last separator so the final part is checked too.
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::optional<std::uint64_t> ZipEntryCount(std::string_view bytes) {
    if (bytes.size() < kEndRecordSize) return std::nullopt;
    const std::size_t lowest = bytes.size() > kEndRecordSize + kLongestComment
                                   ? bytes.size() - kEndRecordSize - kLongestComment
                                   : 0;
    // Searches backwards from size - 22, the last place a record fits, down to 22 + 65535 bytes
    // before the end or the first byte.
    for (std::size_t at = bytes.size() - kEndRecordSize + 1; at-- > lowest;) {
        if (bytes.compare(at, 4, "PK\x05\x06") != 0) continue;
        const std::uint64_t count = Little(bytes, at + 10, 2);
        // A count of 0xFFFF is taken as it is unless a ZIP64 locator ends just before the record.
        if (count != 0xFFFF || at < kLocatorSize ||
            bytes.compare(at - kLocatorSize, 4, "PK\x06\x07"))
            return count;
        const std::uint64_t record = Little(bytes, at - kLocatorSize + 8, 8);
        // A ZIP64 record outside the bytes, shorter than 56 bytes or without its signature falls
        // back to 0xFFFF, which is still held to mostEntries.
        if (record > bytes.size() || bytes.size() - record < 56 ||
            bytes.compare(static_cast<std::size_t>(record), 4, "PK\x06\x06") != 0)
            return count;
        return Little(bytes, static_cast<std::size_t>(record) + 32, 8);
    }
    return std::nullopt;
}

struct ZipReader::Archive {
    zip_t* zip = nullptr;
    ~Archive() {
        if (zip) zip_discard(zip);
    }
};

ZipReader::ZipReader(std::string_view bytes, ZipLimits limits) : limits_(limits) {
    const std::optional<std::uint64_t> count = ZipEntryCount(bytes);
    if (!count) {
        problem_ = "It is not a complete ZIP archive: it may be truncated or damaged.";
        return;
    }
    if (*count > limits_.mostEntries) {
        problem_ = "It holds " + std::to_string(*count) + " files, more than the " +
                   std::to_string(limits_.mostEntries) + " a book may hold.";
        return;
    }
    zip_error_t error;
    zip_error_init(&error);
    // libzip reads the caller's buffer without freeing it, so the bytes must outlive this reader.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* zip = nullptr;
    if (source) {
        // Opening reads every entry's date through mktime(), which rewrites the C library's
        // time-zone state; zips open one at a time, whichever thread builds them.
        static std::mutex opening;
        const std::lock_guard<std::mutex> lock(opening);
        zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    }
    if (!zip) {
        if (source) zip_source_free(source);
        problem_ = "It is not a readable ZIP archive (" + std::string(zip_error_strerror(&error)) +
                   "): it may be truncated or damaged.";
        zip_error_fini(&error);
        return;
    }
    zip_error_fini(&error);
    archive_ = std::make_unique<Archive>();
    archive_->zip = zip;
    // libzip's own count from the central directory is checked again, as it may differ from the
    // end record's.
    const zip_int64_t entries = zip_get_num_entries(zip, 0);
    if (entries < 0 || static_cast<std::uint64_t>(entries) > limits_.mostEntries) {
        problem_ = "It holds more files than a book may hold.";
        return;
    }
    for (zip_int64_t index = 0; index < entries; ++index) {
        const char* raw = zip_get_name(zip, static_cast<zip_uint64_t>(index), 0);
        const std::string name = raw ? raw : "";
        if (UnsafeName(name)) {
            problem_ = "It holds a file named \"" + name +
                       "\", which is absolute or climbs out of the book's folder.";
            return;
        }
        if (index == 0) firstName_ = name;
        // emplace keeps the first index when two entries share a name.
        entries_.emplace(name, static_cast<std::uint64_t>(index));
    }
}

ZipReader::~ZipReader() = default;

std::optional<std::string> ZipReader::Read(const std::string& name) {
    // A reader with a problem refuses every read, so Problem() keeps the first failure.
    if (!problem_.empty()) return std::nullopt;
    const auto found = entries_.find(name);
    if (found == entries_.end()) {
        problem_ = "The file \"" + name + "\" is missing from it.";
        return std::nullopt;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_->zip, found->second, 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE)) {
        problem_ = "The file \"" + name + "\" in it cannot be read.";
        return std::nullopt;
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
        problem_ = "The file \"" + name + "\" in it is encrypted.";
        return std::nullopt;
    }
    // With the defaults and 250 MiB already read, an entry may be at most 6 MiB.
    const std::uint64_t allowed =
        std::min(limits_.mostEntryBytes, limits_.mostTotalBytes - totalRead_);
    // Integer ratio of the stated sizes, with a compressed size of 0 counting as 1; only entries
    // of ratioFrom bytes or more are held to it.
    const bool ratioHolds =
        stat.size < limits_.ratioFrom ||
        stat.size / std::max<std::uint64_t>(stat.comp_size, 1) <= limits_.mostRatio;
    if (stat.size > allowed || !ratioHolds) {
        problem_ = "The file \"" + name +
                   "\" in it unpacks to more than a book may hold: it looks like a ZIP bomb.";
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(archive_->zip, found->second, 0);
    if (!file) {
        problem_ = "The file \"" + name + "\" in it cannot be unpacked (" +
                   zip_strerror(archive_->zip) + ").";
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(stat.size));
    char chunk[kReadChunk];
    bool failed = false;
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk, sizeof chunk);
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0) break;
        // The archive's own size is not trusted: more bytes than it said is a damaged entry.
        if (bytes.size() + static_cast<std::size_t>(got) > stat.size) {
            failed = true;
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    if (!failed && bytes.size() != stat.size) failed = true;
    // The reason is read before zip_fclose frees the file.
    const std::string reason = failed ? zip_file_strerror(file) : "";
    zip_fclose(file);
    if (failed) {
        problem_ = "The file \"" + name + "\" in it is damaged (" + reason + ").";
        return std::nullopt;
    }
    // Only successful reads count toward the total.
    totalRead_ += bytes.size();
    return bytes;
}

}  // namespace lumowriter
