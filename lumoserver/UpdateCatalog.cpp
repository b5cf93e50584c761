/*
 * Scans a folder once, at construction, and reads each regular file whole. It keeps those files in
 * whose bytes ReaderSoftwareVersion finds a version, and sorts them oldest first by
 * IsOlderVersion. NextAfter then walks that order to answer a reader's version with the first
 * newer package.
 */
#include "lumoserver/UpdateCatalog.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>

#include "lumoserver/SoftwareVersion.h"
#include "lumowriter/ReaderSoftware.h"

namespace fs = std::filesystem;

UpdateCatalog::UpdateCatalog(const fs::path& folder) {
    std::error_code error;
    // The error_code overload means a missing or unreadable folder yields no entries instead of
    // throwing, leaving an empty catalog.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error)) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        const std::optional<std::string> version = lumowriter::ReaderSoftwareVersion(bytes);
        if (!version) {
            std::cerr << "lumoserver: " << entry.path().string()
                      << " is no reader software package with a version; left out\n";
            continue;
        }
        packages_.push_back({*version, entry.path()});
    }
    // Versions with equal leading numbers, such as "001.024-A" and "001.024-B", are neither older,
    // and std::sort is not stable, so their relative order is unspecified.
    std::sort(packages_.begin(), packages_.end(), [](const Package& a, const Package& b) {
        return IsOlderVersion(a.version, b.version);
    });
}

std::optional<UpdateCatalog::Package> UpdateCatalog::NextAfter(
    const std::string& readerVersion) const {
    // Because the list is sorted oldest first, the first match is the oldest newer package. A
    // reader several versions behind therefore steps up one package per request.
    for (const Package& package : packages_)
        if (IsOlderVersion(readerVersion, package.version)) return package;
    return std::nullopt;
}
