/*
 * Works out where the settings, profile and library live from environment variables. First-run
 * content is written only into files that are surely missing.
 */
#include "library/SettingsPaths.h"

#include <cstdlib>
#include <filesystem>

#include "library/FileUtil.h"
#include "library/SettingsStore.h"

namespace fs = std::filesystem;

// Example: XDG_CONFIG_HOME unset and HOME=/home/u give "/home/u/.config"; with HOME unset or empty
// the base is ".", relative to the working folder.
std::string XdgFolder(const char* variable, const char* homeRelative) {
    // A relative value is not valid for these variables and is passed over.
    const char* value = std::getenv(variable);
    if (value && *value == '/') return value;
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : ".") / homeRelative).string();
}

std::string DefaultSettingsPath() {
    const char* explicitPath = std::getenv("LUMOSHELF_SETTINGS");
    // A non-empty LUMOSHELF_SETTINGS is used as given, even when it is relative.
    if (explicitPath && *explicitPath) return explicitPath;
    return (fs::path(XdgFolder("XDG_CONFIG_HOME", ".config")) / "lumoshelf" / "settings.ini")
        .string();
}

std::string ProfilePath() {
    return (fs::path(XdgFolder("XDG_STATE_HOME", ".local/state")) / "lumoshelf" / "profile.ini")
        .string();
}

std::string OldProfilePathFor(const std::string& settingsPath) {
    return (fs::path(settingsPath).parent_path() / "profile.ini").string();
}

bool TakeOverOldProfile(const std::string& oldPath, const std::string& newPath) {
    if (!lumo::IsSurelyMissing(newPath)) return false;
    const std::optional<std::string> old = lumo::ReadWholeFile(oldPath, kMaxSettingsFileBytes);
    if (!old) return false;
    std::error_code error;
    // A failure to create the folder is not reported by itself; the result is that of the write.
    fs::create_directories(fs::path(newPath).parent_path(), error);
    return lumo::WriteFileAtomically(newPath, *old);
}

std::string DefaultLibraryDir() {
    return (fs::path(XdgFolder("XDG_DATA_HOME", ".local/share")) / "lumoshelf").string();
}

bool WriteInstallDefaults(CLXSettingsStore& settings) {
    // Defaults go only into a settings file that surely does not exist yet.
    if (!lumo::IsSurelyMissing(settings.Path())) return false;
    std::error_code error;
    const std::string libraryDir = DefaultLibraryDir();
    const std::string section = "Data Locations";
    // The && chain stops at the first failed write, and the folders are created only when all four
    // values were written; errors from creating them are not reported. Example: with HOME=/home/u
    // and no XDG_DATA_HOME, BookDir is "/home/u/.local/share/lumoshelf/Books".
    bool written = settings.WriteString(libraryDir, section, "LibraryDir") &&
                   settings.WriteString("library.lxl", section, "LibraryFile") &&
                   settings.WriteString(libraryDir + "/Books", section, "BookDir") &&
                   settings.WriteString(libraryDir + "/AutoAdd", section, "AutoAddDir");
    if (written) {
        fs::create_directories(libraryDir + "/Books", error);
        fs::create_directories(libraryDir + "/AutoAdd", error);
    }
    return written;
}
