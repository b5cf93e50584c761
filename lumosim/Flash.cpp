/*
 * Keeps named files in a folder up to a byte capacity, and looks names up without regard to case
 * while keeping each file's own spelling. Every query goes through Current(), which reuses a
 * cached index from lowercase name to stored name and size. It rescans the folder only when the
 * folder's write time has changed, or when the last scan was too close to a change to rely on.
 * Write and Erase change the folder themselves and then update the index through Follow.
 */
#include "lumosim/Flash.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>

namespace lumosim {
namespace fs = std::filesystem;

namespace {

// Files being written are staged under a hidden name and renamed into place when complete.
constexpr const char* kStagingPrefix = ".incoming-";

// A folder time this much older than the reading of the folder cannot hide a later change,
// however coarse the file system's clock.
constexpr auto kSettled = std::chrono::milliseconds(50);

// Names starting with '.' are skipped, so staged ".incoming-" files never show up in the index or
// count towards used space.
bool IsStoredFile(const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    return entry.is_regular_file() && !name.empty() && name[0] != '.';
}

std::string Lower(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// An unreadable folder time gives nullopt, and with no time the index is rescanned on every call.
std::optional<fs::file_time_type> ChangedAt(const fs::path& folder) {
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(folder, error);
    if (error) return std::nullopt;
    return time;
}

}  // namespace

const Flash::Index& Flash::Current() const {
    const auto changedAt = ChangedAt(folder_);
    // The cached index is reused only when trusted_ is set and the folder's write time still
    // equals the time recorded at the last scan.
    if (trusted_ && changedAt && changedAt == indexedAt_) return index_;
    index_.clear();
    std::error_code error;
    for (fs::directory_iterator entry(folder_, error), end; !error && entry != end;
         entry.increment(error)) {
        if (!IsStoredFile(*entry)) continue;
        std::error_code sizeError;
        const uint64_t size = entry->file_size(sizeError);
        const std::string name = entry->path().filename().string();
        // A file whose size cannot be read counts as 0 bytes. Names that differ only in case share
        // one key, so the last one the iterator meets wins.
        index_[Lower(name)] = {name, sizeError ? 0 : size};
    }
    indexedAt_ = changedAt;
    // A scan made within 50 ms of the folder's last change is used once but not reused. For
    // example, with a change at t and a scan at t+20 ms, a second change in the same tick of a
    // coarse clock would leave the time unchanged, so the next call scans again.
    trusted_ = changedAt && fs::file_time_type::clock::now() - *changedAt > kSettled;
    return index_;
}

void Flash::Follow(const std::string& name, std::optional<uint64_t> size) {
    if (size) {
        index_[Lower(name)] = {name, *size};
    } else {
        index_.erase(Lower(name));
    }
    // A change under way beside the flash's own is not missed: the index is trusted again only
    // when it was before.
    if (trusted_) indexedAt_ = ChangedAt(folder_);
}

Flash::Flash(fs::path folder, uint64_t capacity) : folder_(std::move(folder)), capacity_(capacity) {
    fs::create_directories(folder_);
}

uint64_t Flash::UsedBytes() const {
    uint64_t used = 0;
    for (const auto& [key, stored] : Current()) used += stored.size;
    return used;
}

uint64_t Flash::FreeBytes() const {
    const uint64_t used = UsedBytes();
    // Used space can exceed capacity, for example 120 bytes used of 100, and the result is then 0
    // rather than a wrapped value.
    return used >= capacity_ ? 0 : capacity_ - used;
}

std::optional<std::string> Flash::Find(const std::string& name) const {
    const Index& index = Current();
    // The stored spelling is returned, so "book.TXT" finds "Book.txt".
    const auto found = index.find(Lower(name));
    if (found == index.end()) return std::nullopt;
    return found->second.name;
}

std::vector<std::string> Flash::ListNames() const {
    std::vector<std::string> names;
    for (const auto& [key, stored] : Current()) names.push_back(stored.name);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::vector<uint8_t>> Flash::Read(const std::string& name) const {
    const auto stored = Find(name);
    if (!stored) return std::nullopt;
    std::ifstream in(folder_ / *stored, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint64_t Flash::SizeOf(const std::string& name) const {
    const Index& index = Current();
    const auto found = index.find(Lower(name));
    return found == index.end() ? 0 : found->second.size;
}

bool Flash::Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Looked up before the staging file changes the folder.
    const auto old = Find(name);
    const fs::path staging = folder_ / (kStagingPrefix + name);
    {
        std::ofstream out(staging, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::error_code ignored;
            fs::remove(staging, ignored);
            return false;
        }
    }
    std::error_code error;
    // When the name matches an existing file spelled differently, such as "book.txt" over
    // "Book.TXT", the old file is removed, so that after the rename only the new spelling remains.
    if (old && *old != name) {
        fs::remove(folder_ / *old, error);
        Follow(*old, std::nullopt);
    }
    fs::rename(staging, folder_ / name, error);
    if (error) return false;
    Follow(name, bytes.size());
    return true;
}

bool Flash::Erase(const std::string& name) {
    const auto stored = Find(name);
    std::error_code error;
    if (!stored || !fs::remove(folder_ / *stored, error)) return false;
    Follow(*stored, std::nullopt);
    return true;
}

void Flash::EraseAll() {
    // The names are copied before erasing, because each Erase changes the index that Current()
    // returns.
    for (const std::string& name : ListNames()) Erase(name);
}

std::optional<std::string> Flash::SafeName(const std::string& remoteName) {
    // Only the part after the last '/' or '\' is kept, so "a/b.txt" becomes "b.txt". With no
    // separator, npos + 1 wraps to 0 and the whole name is kept. A name that ends in a separator
    // becomes empty and is refused.
    const std::string name = remoteName.substr(remoteName.find_last_of("/\\") + 1);
    if (name.empty() || name[0] == '.') return std::nullopt;
    // Control characters below 0x20 are refused. Where char is signed, bytes of 0x80 and above are
    // negative and so pass this check.
    if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 0 && c < 0x20; }))
        return std::nullopt;
    return name;
}

}  // namespace lumosim
