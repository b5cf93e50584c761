/*
 * Reads the connected reader's identity reply through the link and splits it at its first slash
 * into version and identifier; ReaderKey falls back to the whole reply when there is no slash.
 */
#include "transfers/ReaderIdentity.h"

#include <cstring>

namespace lumo {

bool SplitVersionAndId(const std::string& reply, std::string& version, std::string& identifier) {
    const auto slash = reply.find('/');
    if (slash == std::string::npos) return false;
    version = reply.substr(0, slash);
    identifier = reply.substr(slash + 1);
    return true;
}

namespace {

EB_ERR_STATUS ReadIdentityReply(CLumoConnect& link, std::string& reply) {
    // The reply is at most a 64-byte version and identifier; the last byte stays a terminator.
    char buffer[66] = {};
    // The link may fill at most sizeof buffer - 1 bytes, so the zero-filled final byte always
    // stays a terminator.
    const EB_ERR_STATUS result = link.GetVersionAndRemoteId(buffer, sizeof buffer - 1);
    // The reply is left untouched on failure; strnlen stops at the first zero even if the link
    // wrote fewer bytes.
    if (result == EB_ERR_SUCCESS) reply.assign(buffer, strnlen(buffer, sizeof buffer));
    return result;
}

}  // namespace

EB_ERR_STATUS ReadVersionAndId(CLumoConnect& link, std::string& version, std::string& identifier) {
    std::string reply;
    const EB_ERR_STATUS result = ReadIdentityReply(link, reply);
    if (result != EB_ERR_SUCCESS) return result;
    // A link error passes through unchanged; only a reply without a slash becomes EB_ERR_PROTOCOL.
    return SplitVersionAndId(reply, version, identifier) ? EB_ERR_SUCCESS : EB_ERR_PROTOCOL;
}

std::string ReaderKey(CLumoConnect& link) {
    std::string reply;
    if (ReadIdentityReply(link, reply) != EB_ERR_SUCCESS) return {};
    std::string version;
    std::string identifier;
    // For example "1.2/ABC" gives "ABC", while a reply of "ABC" alone is returned whole.
    return SplitVersionAndId(reply, version, identifier) ? identifier : reply;
}

bool IsBlankSystemVersion(const std::string& version) {
    static constexpr char kBlankVersion[] = "000.000";
    // Compares only the first seven characters: "000.000.1" matches, while a shorter "000.00"
    // compares unequal and reads as not blank.
    return version.compare(0, sizeof kBlankVersion - 1, kBlankVersion) == 0;
}

}  // namespace lumo
