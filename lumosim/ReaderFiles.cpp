/*
 * Keeps at most one file open: Create and Open first drop any open file, clean the remote name
 * with Flash::SafeName, check it against the refused patterns, and then hand out a handle. A
 * written file is gathered in memory by Append and reaches the flash or the command-file applier
 * only in Close. A read file gets its whole contents at Open and is served by position through
 * NextBlock. The two reserved names are built from the settings and the flash, unless files were
 * set to be served in their place.
 */
#include "lumosim/ReaderFiles.h"

#include <fnmatch.h>
#include <strings.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "lumosim/Flash.h"
#include "lumosim/ReaderPackets.h"
#include "lumosim/ReaderSettings.h"
#include "lumosim/StatusFile.h"
#include "lumosim/TitleList.h"
#include "lumowriter/ReaderSoftware.h"

namespace lumosim {
namespace {

constexpr const char* kStatusName = "__STATUS";
constexpr const char* kTitlesName = "__TITLES";
constexpr const char* kCommandPrefix = "__CMDFILE";

std::optional<std::vector<uint8_t>> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// Compares the prefix without regard to case; a name shorter than the prefix fails because its
// terminator meets a prefix letter.
bool IsCommandFile(const std::string& name) {
    return strncasecmp(name.c_str(), kCommandPrefix,
                       std::char_traits<char>::length(kCommandPrefix)) == 0;
}

}  // namespace

bool ReaderFiles::IsRefused(const std::string& name) const {
    return std::any_of(refused_.begin(), refused_.end(), [&](const std::string& pattern) {
        return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
    });
}

// Handles run from 1 to 255 and wrap from 255 back to 1, so 0 stays free to mean refused.
uint8_t ReaderFiles::TakeHandle() {
    const uint8_t handle = nextHandle_;
    nextHandle_ = nextHandle_ == 255 ? 1 : nextHandle_ + 1;
    return handle;
}

std::optional<std::vector<uint8_t>> ReaderFiles::Contents(const std::string& name) const {
    // An empty path means ServeInstead set nothing, so the file is generated now from the current
    // settings and flash.
    if (strcasecmp(name.c_str(), kStatusName) == 0)
        return statusFile_.empty() ? BuildStatusFile(settings_, flash_) : ReadFile(statusFile_);
    if (strcasecmp(name.c_str(), kTitlesName) == 0)
        return titleList_.empty() ? BuildTitleList(flash_) : ReadFile(titleList_);
    return flash_.Read(name);
}

uint8_t ReaderFiles::Create(const std::string& remoteName, uint32_t size) {
    open_.reset();
    const auto name = Flash::SafeName(remoteName);
    if (!name || IsRefused(*name)) return 0;
    // The room includes the size of the file this write would replace: with 100 bytes free and a
    // 50-byte file of that name, a 140-byte create passes. Command files skip the check because
    // they never reach the flash.
    if (!IsCommandFile(*name) && size > flash_.FreeBytes() + flash_.SizeOf(*name)) return 0;

    open_ = OpenFile{TakeHandle(), *name, true, size, {}};
    open_->bytes.reserve(size);
    return open_->handle;
}

uint8_t ReaderFiles::Open(const std::string& remoteName) {
    open_.reset();
    const auto name = Flash::SafeName(remoteName);
    if (!name || IsRefused(*name)) return 0;
    auto contents = Contents(*name);
    if (!contents) return 0;
    const auto size = static_cast<uint32_t>(contents->size());
    open_ = OpenFile{TakeHandle(), *name, false, size, std::move(*contents)};
    return open_->handle;
}

ReaderFiles::Padding ReaderFiles::Append(std::span<const uint8_t> chunk) {
    OpenFile& file = *open_;
    // Bytes past the announced size are counted, not kept, but position still moves by the whole
    // chunk: with size 10, 8 bytes held and a 4-byte chunk, 2 bytes are kept and 2 are reported as
    // padding.
    const std::size_t room = file.size - file.bytes.size();
    const auto kept = chunk.first(std::min(room, chunk.size()));
    file.bytes.insert(file.bytes.end(), kept.begin(), kept.end());
    file.position += chunk.size();
    const auto padding = chunk.subspan(kept.size());
    return {padding.size(), static_cast<std::size_t>(std::count_if(
                                padding.begin(), padding.end(), [](uint8_t b) { return b != 0; }))};
}

std::span<const uint8_t> ReaderFiles::NextBlock() {
    OpenFile& file = *open_;
    // The clamp turns a position past the end into an empty block. The returned span points into
    // the open file's buffer and is valid only until that file is closed, discarded or replaced.
    const std::size_t start = std::min<std::size_t>(file.position, file.bytes.size());
    const std::size_t length = std::min(packet::kBlockSize, file.bytes.size() - start);
    file.position = start + length;
    return {file.bytes.data() + start, length};
}

bool ReaderFiles::TakeSoftwareVersion(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The name must match exactly, case included.
    if (name != lumowriter::kVersionPartName) return false;
    const std::string_view image(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto version = lumowriter::VersionOfImage(image);
    if (!version) return false;
    settings_.firmware = *version;
    return true;
}

ReaderFiles::Closed ReaderFiles::Close() {
    Closed closed;
    if (open_ && open_->writing) {
        if (IsCommandFile(open_->name)) {
            closed.commands = ApplyCommandFile(open_->bytes, settings_, flash_);
        } else if (flash_.Write(open_->name, open_->bytes)) {
            ++settings_.syncCount;
            closed.stored = true;
            closed.newSoftware = TakeSoftwareVersion(open_->name, open_->bytes);
        }
    }
    open_.reset();
    return closed;
}

}  // namespace lumosim
