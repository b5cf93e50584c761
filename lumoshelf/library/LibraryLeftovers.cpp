/*
 * Removes temporary files left by interrupted writes, each function giving lumo::RemoveLeftovers a
 * folder and a test on file names. A matching name is a dot, the target's name, a dot, then a
 * six-character unique part, optionally preceded by "part". Saves and the pending list are matched
 * by exact target names; in a book folder any edition or markup extension qualifies.
 */
#include "library/LibraryLeftovers.h"

#include <filesystem>

#include "library/FileUtil.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kUniquePart = 6;
constexpr std::string_view kReceiving = "part";

bool IsUniquePart(std::string_view text) {
    // So both ".a.lx.partAbC123" and ".a.lx.AbC123" qualify; only the count of characters is
    // checked, not their content.
    if (text.starts_with(kReceiving)) text.remove_prefix(kReceiving.size());
    return text.size() == kUniquePart;
}

std::string FolderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    // A bare file name has no parent, so the current folder is used.
    return folder.empty() ? std::string(".") : folder.string();
}

}  // namespace

bool IsTemporaryNameOf(std::string_view name, std::string_view target) {
    if (name.size() < target.size() + 2 || name[0] != '.' ||
        name.substr(1, target.size()) != target || name[target.size() + 1] != '.')
        return false;
    return IsUniquePart(name.substr(target.size() + 2));
}

void RemoveLeftoversOfSaves(const std::string& libraryPath) {
    const std::string file = fs::path(libraryPath).filename().string();
    const std::string pending = file + ".pending";
    lumo::RemoveLeftovers(FolderOf(libraryPath), [&](std::string_view name) {
        return IsTemporaryNameOf(name, file) || IsTemporaryNameOf(name, pending);
    });
}

void RemoveLeftoversInBookFolder(const std::string& folder) {
    lumo::RemoveLeftovers(folder, [](std::string_view name) {
        const std::size_t last = name.rfind('.');
        if (last == std::string_view::npos || last == 0 || !IsUniquePart(name.substr(last + 1)))
            return false;
        const std::string extension = lumo::LowerExtension(std::string(name.substr(1, last - 1)));
        return extension == ".lx" || extension == ".la" || extension == ".lh" || extension == ".ln";
    });
}

void RemoveLeftoversOfSettings(const std::string& settingsPath) {
    std::error_code error;
    // Resolving links first targets the temporaries of the file actually written; a path that
    // cannot be resolved removes nothing.
    const fs::path target = fs::weakly_canonical(settingsPath, error);
    if (error) return;
    const std::string file = target.filename().string();
    lumo::RemoveLeftovers(FolderOf(target.string()),
                          [&](std::string_view name) { return IsTemporaryNameOf(name, file); });
}
