/*
 * Walks the folder's own files and then each sub-folder's files, each group in sorted order. It
 * keeps the files whose extension marks an edition or a markup file and writes each one into the
 * flash under the name Flash::SafeName makes of its file name. A set of names already written
 * makes the first file met win.
 */
#include "lumosim/SeedTitles.h"

#include <strings.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "lumosim/Flash.h"

namespace lumosim {
namespace fs = std::filesystem;

namespace {

enum class Kind { Other, Edition, Markup };

// Extensions are compared without case, so ".LX" counts as an edition.
Kind KindOf(const fs::path& path) {
    const std::string extension = path.extension().string();
    if (strcasecmp(extension.c_str(), ".lx") == 0) return Kind::Edition;
    for (const char* markup : {".la", ".lh", ".ln"})
        if (strcasecmp(extension.c_str(), markup) == 0) return Kind::Markup;
    return Kind::Other;
}

// The files of the folder and of its sub-folders, in name order so that a seed is repeatable.
std::vector<fs::path> SeedFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::vector<fs::path> owners;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_directory()) {
            owners.push_back(entry.path());
        } else if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(owners.begin(), owners.end());
    std::sort(files.begin(), files.end());
    // Only one level down: folders inside a sub-folder are not entered.
    for (const fs::path& owner : owners) {
        std::vector<fs::path> owned;
        for (const fs::directory_entry& entry : fs::directory_iterator(owner))
            if (entry.is_regular_file()) owned.push_back(entry.path());
        std::sort(owned.begin(), owned.end());
        files.insert(files.end(), owned.begin(), owned.end());
    }
    return files;
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), {});
    // A short read, found by comparing with the file's size, throws just as a failed open does.
    if (!in || bytes.size() != fs::file_size(path))
        throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

}  // namespace

SeedCount SeedTitles(Flash& flash, const fs::path& folder) {
    SeedCount count;
    std::set<std::string> seeded;
    for (const fs::path& path : SeedFiles(folder)) {
        const Kind kind = KindOf(path);
        if (kind == Kind::Other) continue;
        const auto name = Flash::SafeName(path.filename().string());
        // Names with no safe form are skipped, as are names already seeded.
        if (!name || !seeded.insert(*name).second) continue;
        if (!flash.Write(*name, ReadFile(path)))
            throw std::runtime_error("the flash cannot take " + path.string());
        ++(kind == Kind::Edition ? count.editions : count.markups);
    }
    return count;
}

}  // namespace lumosim
