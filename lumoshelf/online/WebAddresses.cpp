/*
 * Checks and builds web addresses. IsWebAddress is the test for what may be opened.
 * EscapePathForUrl and UploadAddress build the self-publishing upload address from a stored
 * preference. CompleteTitleAddress completes a typed title address. UploadAddress returns empty,
 * with the reason in refused, when the preference check rejects the stored address.
 */
#include "online/WebAddresses.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "library/Preferences.h"
#include "library/SettingsStore.h"
#include "library/Translation.h"

bool IsWebAddress(const std::string& url) {
    const bool webScheme =
        strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
    return webScheme && url.size() <= kLongestWebAddress &&
           std::none_of(url.begin(), url.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string EscapePathForUrl(const std::string& path) {
    static constexpr char kEscaped[] = ";/?:@=&<>\"#%{}|\\^~[]'+";
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // The c != '\0' test keeps strchr from matching the set's terminator; byte 0 is escaped
        // anyway as a control byte. Example: "a b/c" becomes "a+b%2fc".
        if (c == ' ') {
            escaped += '+';
        } else if (byte < 0x20 || byte == 0x7F || (c != '\0' && std::strchr(kEscaped, c))) {
            escaped += '%';
            // High nibble then low: '/' is 0x2F, giving "2" and "f".
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xF];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string UploadAddress(const CLXSettingsStore& settings, const std::string& editionPath,
                          std::string& refused) {
    // Cleared first so a reason from an earlier call never survives a successful one.
    refused.clear();
    const std::string upload = settings.StringOr("SelfPublishing", "UploadURL");
    if (upload.empty()) return {};
    const Preference* preference = FindPreference("SelfPublishing", "UploadURL");
    if (const auto why = CheckPreference(*preference, upload)) {
        refused = lumo::Fill(
            lumo::Tr("The upload address (SelfPublishing/UploadURL) is not used: %1."), {*why});
        return {};
    }
    return upload + "?PATH=" + EscapePathForUrl(editionPath);
}

std::string CompleteTitleAddress(const std::string& text) {
    const std::size_t first = text.find_first_of(":/.");
    if (first == std::string::npos) return "http://www." + text + ".com/";
    if (text[first] != ':') return "http://" + text;
    return text;
}
