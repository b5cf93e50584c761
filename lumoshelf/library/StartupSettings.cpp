/*
 * Writes the defaults the program needs at each start and reads a few settings for the start-up
 * code. Each default goes through EnsureString or EnsureNumber, so it is written only when the
 * value cannot be read, and never over a settings file that exists but could not be read. The
 * Current server values are copied only after Host, Port and Script have been ensured, so a fresh
 * file gets the defaults in both places.
 */
#include "library/StartupSettings.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "library/LibraryLocation.h"
#include "library/SettingsStore.h"
#include "library/Translation.h"
#include "lumo_version.h"

namespace {

const std::string kRegistration = "Registration";
const std::string kDataLocations = "Data Locations";

// Each Current value is filled from its plain counterpart only when it is missing, so a Current
// value already set stays even when Host, Port or Script now differ.
void EnsureCurrentServer(CLXSettingsStore& settings) {
    std::string host, script;
    std::uint32_t port = 0;
    if (settings.ReadString(kRegistration, "Host", host))
        settings.EnsureString(kRegistration, "CurrentHost", host);
    // A Port that does not parse as an unsigned 32-bit number counts as missing, so no CurrentPort
    // comes from it.
    if (settings.ReadNumber(kRegistration, "Port", port))
        settings.EnsureNumber(kRegistration, "CurrentPort", port);
    if (settings.ReadString(kRegistration, "Script", script))
        settings.EnsureString(kRegistration, "CurrentScript", script);
}

}  // namespace

void WriteStartupDefaults(CLXSettingsStore& settings) {
    settings.EnsureString("Online", "SupportUrl", kDefaultSupportUrl);
    settings.EnsureString(kRegistration, "KnownFirmwareVersion", kKnownFirmwareVersion);
    settings.EnsureString(kRegistration, "Host", kDefaultServerHost);
    settings.EnsureNumber(kRegistration, "Port", 80);
    settings.EnsureString(kRegistration, "Script", "/lx_orva.cgi");
    EnsureCurrentServer(settings);
    settings.EnsureNumber(kRegistration, "UseProxy", 0);
    std::string libraryDir;
    // This value is written, not ensured: each start with a readable LibraryDir sets it to that
    // folder plus "/SelfPublishing", so "/data/lib" gives "/data/lib/SelfPublishing". When
    // LibraryDir is missing, the old value stays.
    if (settings.ReadString(kDataLocations, "LibraryDir", libraryDir))
        settings.WriteString(libraryDir + "/SelfPublishing", kDataLocations, "SelfPublishingDir");
    settings.EnsureNumber("SelfPublishing", "Counter", 0);
}

LibraryLocation FindLibraryLocation(const CLXSettingsStore& settings) {
    LibraryLocation location;
    location.error = unsigned(LocateLibraryFile(settings, location.libraryPath));
    return location;
}

// An empty ComPort value counts the same as a missing one, and so does an unreadable file, because
// StringOr then returns its empty fallback.
bool HasSerialPortSetting(const CLXSettingsStore& settings) {
    return !settings.StringOr("DataComm", "ComPort").empty();
}

std::string LinkLogPath(const CLXSettingsStore& settings) {
    return settings.StringOr("LOGFILE", "NAME");
}

std::string LinkLogRefusal(const std::string& path, int systemError) {
    const std::string refusal =
        lumo::Fill(lumo::Tr("The link log %1 cannot be opened. It must be a plain file that you "
                            "may write, not a symbolic link, a named pipe or a device; the "
                            "reader is used without the log."),
                   {path});
    // Zero means there is no system reason, so nothing is appended.
    if (systemError == 0) return refusal;
    return refusal + " " +
           lumo::Fill(lumo::Tr("The system's reason: %1."),
                      {std::generic_category().message(systemError)});
}

std::string ProductVersionFrom(const std::string& buildVersion) {
    size_t end = 0;
    for (int dots = 0; dots < 3 && end != std::string::npos; ++dots)
        end = buildVersion.find('.', dots == 0 ? 0 : end + 1);
    const std::string version = buildVersion.substr(0, end);
    // Fewer than three parts: no product version.
    return std::count(version.begin(), version.end(), '.') == 2 ? version : std::string();
}

std::string ProductVersion() { return ProductVersionFrom(LUMO_PRODUCT_VERSION); }
