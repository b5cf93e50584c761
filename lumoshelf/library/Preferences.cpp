/*
 * Describes each setting a user may change in one fixed table, and checks a proposed value against
 * the rules of its kind. CheckPreference refuses control bytes for every kind first, then hands
 * the value to a check for its kind. StorePreference runs that check before writing through the
 * settings store, so a refused value never reaches the file. The folder and log checks ask the
 * file system about the path as it is at the moment of the call.
 */
#include "library/Preferences.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "library/FileUtil.h"
#include "library/SettingsStore.h"
#include "library/Translation.h"

namespace fs = std::filesystem;

namespace {

using Kind = Preference::Kind;
using lumo::Fill;
using lumo::Tr;

// stat follows symbolic links, so a link to a folder counts as a folder; a missing path or any
// stat failure gives false.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Bytes below 0x20 and DEL count; bytes of 0x80 and up pass, so UTF-8 text is accepted.
bool HasControlBytes(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// The first failing test gives the message, in this order: no leading slash, not a folder, then
// access denied for the bits asked for. The message speaks of writing whenever W_OK is among those
// bits.
std::optional<std::string> CheckFolder(const std::string& value, int access) {
    if (value.empty() || value.front() != '/')
        return Tr("a folder must be given as a full path, starting with /");
    if (!IsFolder(value)) return Fill(Tr("%1 is not a folder"), {value});
    if (::access(value.c_str(), access) != 0)
        return Fill(access & W_OK ? Tr("%1 cannot be written to") : Tr("%1 cannot be read"),
                    {value});
    return std::nullopt;
}

std::optional<std::string> CheckWebAddress(const std::string& value) {
    if (value.empty()) return std::nullopt;
    const bool http = strncasecmp(value.c_str(), "http://", 7) == 0;
    const bool https = strncasecmp(value.c_str(), "https://", 8) == 0;
    const std::size_t hostAt = http ? 7 : 8;
    if ((!http && !https) || value.size() == hostAt || value[hostAt] == '/' ||
        value.find(' ') != std::string::npos || HasControlBytes(value))
        return Tr(
            "the address must start with http:// or https:// and a host name, and hold no "
            "blanks");
    return std::nullopt;
}

// The folder test comes first so a folder gets its own message. lstat does not follow links, so a
// link even to a plain file is refused. A missing file passes, and then its folder must be
// writable: "/var/log/link.log" needs "/var/log".
std::optional<std::string> CheckLogFile(const std::string& value) {
    if (value.empty()) return std::nullopt;
    if (value.front() != '/')
        return Tr("the log file must be given as a full path, starting with /");
    if (IsFolder(value)) return Fill(Tr("%1 is a folder"), {value});
    if (struct stat info{}; ::lstat(value.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return Fill(Tr("%1 is not a plain file: the log is never written through a symbolic "
                       "link, into a named pipe or into a device"),
                    {value});
    const std::string folder = fs::path(value).parent_path().string();
    if (auto why = CheckFolder(folder, W_OK)) return why;
    return std::nullopt;
}

}  // namespace

// Built once, on the first call; FindPreference returns pointers into it that stay valid for the
// rest of the program.
const std::vector<Preference>& Preferences() {
    static const std::vector<Preference> preferences = {
        {"Data Locations", "LibraryDir", N_("Library folder"), Kind::WritableFolder, true},
        {"Data Locations", "LibraryFile", N_("Library file"), Kind::FileName, true},
        {"Data Locations", "BookDir", N_("Book folder"), Kind::WritableFolder, true},
        {"Data Locations", "AutoAddDir", N_("Auto-add folder"), Kind::WritableFolder, true},
        {"Data Locations", "FontDir", N_("Font folder"), Kind::ReadableFolder, false},
        {"Data Locations", "SelfPublishingDir", N_("Self-publishing folder"), Kind::DerivedFolder,
         false},
        {"SelfPublishing", "UploadURL", N_("Upload address"), Kind::WebAddress, false},
        {"LOGFILE", "NAME", N_("Link log file"), Kind::LogFile, false},
    };
    return preferences;
}

// Example: "data locations" with "libraryDir" finds the LibraryDir entry; nullptr when none
// matches.
const Preference* FindPreference(const std::string& section, const std::string& name) {
    for (const Preference& preference : Preferences()) {
        if (lumo::EqualsNoCase(section, preference.section) &&
            lumo::EqualsNoCase(name, preference.name))
            return &preference;
    }
    return nullptr;
}

std::optional<std::string> CheckPreference(const Preference& preference, const std::string& value) {
    // Tested before the switch, so even kinds that accept an empty value refuse control bytes; a
    // DerivedFolder refuses every value, empty included.
    if (HasControlBytes(value)) return Tr("the value must not contain control characters");
    switch (preference.kind) {
        case Kind::WritableFolder:
            return CheckFolder(value, R_OK | W_OK | X_OK);
        case Kind::ReadableFolder:
            if (value.empty()) return std::nullopt;  // the system's fonts
            return CheckFolder(value, R_OK | X_OK);
        case Kind::FileName:
            if (value.empty() || value == "." || value == ".." ||
                value.find('/') != std::string::npos)
                return Tr("the library file must be a file name, without folders");
            return std::nullopt;
        case Kind::DerivedFolder:
            return Tr(
                "this folder cannot be changed: it is always the SelfPublishing folder in "
                "the library folder");
        case Kind::WebAddress:
            return CheckWebAddress(value);
        case Kind::LogFile:
            return CheckLogFile(value);
    }
    return std::nullopt;
}

bool StorePreference(CLXSettingsStore& settings, const Preference& preference,
                     const std::string& value, std::string& why) {
    // why is set only on a failure; on success it keeps whatever the caller put there.
    if (auto refused = CheckPreference(preference, value)) {
        why = *refused;
        return false;
    }
    if (!settings.WriteString(value, preference.section, preference.name)) {
        why = settings.WriteProblem();
        return false;
    }
    return true;
}
