/*
 * Builds the library file's path from the LibraryDir and LibraryFile settings, returning a
 * distinct id for each missing setting or a missing directory, and 0 with the path set.
 */
#include "library/LibraryLocation.h"
#include "library/StringIds.h"

#include <filesystem>

#include "library/SettingsStore.h"

int LocateLibraryFile(const CLXSettingsStore& settings, std::string& libraryPath) {
    std::string directory, file;
    if (!settings.ReadString("Data Locations", "LibraryDir", directory))
        return ids::kNoLibraryDirValue;
    if (!settings.ReadString("Data Locations", "LibraryFile", file))
        return ids::kNoLibraryFileValue;
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error)) return ids::kLibraryDirMissing;
    libraryPath = (std::filesystem::path(directory) / file).string();
    return 0;
}
