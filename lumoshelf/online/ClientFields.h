#pragma once

#include <optional>
#include <string>

class CLumoConnect;
class CYarfOutMessage;

// The connected reader as a request describes it.
struct ReaderDescription {
    std::string version;     // from its identity; "000.000..." for a reader without a system
    std::string identifier;  // its hardware id
    std::string language;    // from its status file; may be empty
};

// The connected reader's identity and language; nothing when it does not answer.
std::optional<ReaderDescription> DescribeReader(CLumoConnect& reader);

// Adds "os_platform", "os_major", "os_minor", "hardware_id", "lxversion", "lx_language" and
// "librarian_version" to a message being written. Without a reader the reader's fields are left
// out; the language only goes with a reader that has a system.
void AddClientFields(CYarfOutMessage& message, const std::optional<ReaderDescription>& reader,
                     const std::string& programVersion);

// The major and minor numbers of a kernel release such as "6.1.0-18-amd64".
void KernelVersion(const std::string& release, int& major, int& minor);
