/*
 * Builds the client part of a server request. DescribeReader reads the connected reader's version,
 * hardware id and language, and its result is handed to AddClientFields. AddClientFields writes
 * the kernel's major and minor numbers from uname, then the reader's fields when there is a
 * reader, and last the program's version.
 */
#include "online/ClientFields.h"

#include <sys/utsname.h>

#include <cstdlib>

#include "lumolink/LumoConnect.h"
#include "online/YarfOutMessage.h"
#include "transfers/ReaderIdentity.h"

namespace {

bool IsBlankSystem(const std::string& version) { return version.starts_with("000.000"); }

}  // namespace

std::optional<ReaderDescription> DescribeReader(CLumoConnect& reader) {
    ReaderDescription description;
    if (lumo::ReadVersionAndId(reader, description.version, description.identifier) !=
        EB_ERR_SUCCESS)
        return std::nullopt;
    tPI_STRING language;
    if (reader.GetStatus()->GetLanguage(language) == EB_ERR_SUCCESS)
        description.language = language.str();
    return description;
}

// strtol stops at the first non-digit, and a '.' there leads on to the minor: "6.1.0-18-amd64"
// gives 6 and 1, while "6" or an empty release gives a minor of 0.
void KernelVersion(const std::string& release, int& major, int& minor) {
    char* end = nullptr;
    major = static_cast<int>(std::strtol(release.c_str(), &end, 10));
    minor = *end == '.' ? static_cast<int>(std::strtol(end + 1, nullptr, 10)) : 0;
}

void AddClientFields(CYarfOutMessage& message, const std::optional<ReaderDescription>& reader,
                     const std::string& programVersion) {
    utsname system{};
    int major = 0, minor = 0;
    // When uname fails the kernel fields still go out, as 0 and 0.
    if (::uname(&system) == 0) KernelVersion(system.release, major, minor);
    message.AddScalar("os_platform", "Linux");
    message.AddScalar("os_major", std::to_string(major));
    message.AddScalar("os_minor", std::to_string(minor));
    if (reader) {
        message.AddScalar("hardware_id", reader->identifier);
        message.AddScalar("lxversion", reader->version);
        // The language is left out for a version starting "000.000" even when the status file gave
        // one.
        if (!IsBlankSystem(reader->version) && !reader->language.empty())
            message.AddScalar("lx_language", reader->language);
    }
    message.AddScalar("librarian_version", programVersion);
}
