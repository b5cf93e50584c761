#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The reader software packages of a folder, each with the version it installs, oldest first.
class UpdateCatalog {
public:
    struct Package {
        std::string version;
        std::filesystem::path path;
    };

    // Files that are no reader software package, or name no version, are left out with a line on
    // the error stream.
    explicit UpdateCatalog(const std::filesystem::path& folder);

    const std::vector<Package>& Packages() const { return packages_; }
    // The oldest package newer than the reader's version, so that a reader several versions
    // behind gets them one by one.
    std::optional<Package> NextAfter(const std::string& readerVersion) const;

private:
    std::vector<Package> packages_;
};
