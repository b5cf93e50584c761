#include "library/EditionJob.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "library/FileUtil.h"
#include "library/ProfileReader.h"
#include "library/SettingsStore.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kJobValueBuffer = 512;
// Job files larger than 1 MiB are not read.
constexpr std::uint64_t kMaxJobFile = 1 << 20;

bool IsUrlByteToEscape(unsigned char byte) {
    return byte <= 0x20 || byte >= 0x7F || byte == '%' || byte == '#' || byte == '?';
}

bool IsLocalPath(const std::string& source) {
    return (!source.empty() && (source[0] == '\\' || source[0] == '/')) ||
           (source.size() > 1 && source[1] == ':');
}

}  // namespace

std::uint32_t EditionJob::ConverterOptions() const {
    return options | (choices.images ? kEditionImages : 0) | (choices.links ? kEditionLinks : 0);
}

void ApplyEditionFlags(const std::string& flags, EditionJob& job) {
    size_t start = 0;
    while (start < flags.size()) {
        // npos is clamped to size so that substr and start stay in range. Separators side by side
        // give empty words, which match nothing.
        const size_t end = std::min(flags.find_first_of(" \t,", start), flags.size());
        const std::string word = lumo::ToLower(flags.substr(start, end - start));
        start = end + 1;
        if (word == "images" || word == "imagetext") {
            job.choices.images = true;
        } else if (word == "noimages") {
            job.choices.images = false;
            // noimages also clears the bit that an earlier noimagetext set, so the later of the
            // two words wins.
            job.options &= ~kEditionNoImageText;
        } else if (word == "noimagetext") {
            job.choices.images = false;
            job.options |= kEditionNoImageText;
        } else if (word == "links" || word == "nolinks") {
            job.choices.links = word == "links";
        } else if (word == "confirm" || word == "noconfirm") {
            job.confirm = word == "confirm";
        } else if (word == "td") {
            job.options &= ~kEditionFlatTables;
        } else if (word == "notd") {
            job.options |= kEditionFlatTables;
        }
    }
}

EditionJob ParseEditionJob(const std::string& text) {
    const CLXProfileReader reader(text);
    auto value = [&reader](const char* key) {
        return reader.GetString("lumowriter", key, {}, kJobValueBuffer);
    };
    EditionJob job;
    job.choices.source = value("URL");
    job.choices.title = value("Title");
    job.choices.author = value("Author");
    job.choices.subExpression = value("SubEx");
    job.choices.levels = std::atoi(value("Levels").c_str());
    ApplyEditionFlags(value("Flags"), job);
    return job;
}

std::optional<EditionJob> ReadEditionJobFile(const std::string& path) {
    const std::optional<std::string> text = lumo::ReadWholeFile(path, kMaxJobFile);
    if (!text) return std::nullopt;
    return ParseEditionJob(*text);
}

std::string EditionSourceUrl(const std::string& source, const std::string& baseDirectory) {
    std::string path = source;
    // Only a relative name with no scheme is tried under baseDirectory, and it is kept as given
    // when nothing exists there.
    if (!IsLocalPath(source) && !source.empty() && source.find("://") == std::string::npos) {
        std::error_code error;
        const fs::path resolved = fs::path(baseDirectory) / source;
        if (fs::exists(resolved, error)) path = fs::absolute(resolved, error).lexically_normal();
    }
    if (!IsLocalPath(path)) return path;

    std::string url = "file://";
    if (path[0] != '/' && path[0] != '\\') url += '/';
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            url += '/';
        } else if (IsUrlByteToEscape(byte)) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            url += escaped;
        } else {
            url += c;
        }
    }
    return url;
}

std::string EditionSourcePath(const std::string& source) {
    if (source.compare(0, 7, "file://") != 0) return {};
    std::string path;
    for (size_t at = 7; at < source.size(); ++at) {
        // A '%' is decoded only when two hex digits follow it; "%4" at the end, or "%zz", is
        // copied as it stands.
        if (source[at] == '%' && at + 2 < source.size() &&
            std::isxdigit(static_cast<unsigned char>(source[at + 1])) &&
            std::isxdigit(static_cast<unsigned char>(source[at + 2]))) {
            path += static_cast<char>(std::stoi(source.substr(at + 1, 2), nullptr, 16));
            at += 2;
        } else {
            path += source[at];
        }
    }
    return path;
}

std::string EditionSourceName(const std::string& source) {
    std::string path = EditionSourcePath(source);
    // A plain path names itself, and any other URL is shown whole.
    if (path.empty() && source.find("://") == std::string::npos) path = source;
    return path.empty() ? source : fs::path(path).filename().string();
}

std::string EditionProxyText(const CLXSettingsStore& settings) {
    std::uint32_t useProxy = 0;
    std::string host;
    if (!settings.ReadNumber("Registration", "UseProxy", useProxy) || useProxy == 0 ||
        !settings.ReadString("Registration", "ProxyHost", host) || host.empty())
        return {};
    std::string proxy = lumo::ToLower(host.substr(0, 7)) == "http://" ? host : "http://" + host;
    if (proxy.back() == '/') proxy.pop_back();
    std::uint32_t port = 0;
    if (settings.ReadNumber("Registration", "ProxyPort", port) && port > 0)
        proxy += ":" + std::to_string(port) + "/";
    return proxy;
}

std::string EditionOutputName(std::uint32_t counter) {
    char name[32];
    // %05u is a minimum width: 42 gives "sp-00042.lx", while 123456 gives "sp-123456.lx".
    std::snprintf(name, sizeof name, "sp-%05u.lx", counter);
    return name;
}

bool EmptyWorkFolder(const std::string& folder) {
    bool emptied = true;
    std::error_code error;
    // An error in opening or advancing the iterator ends the loop and makes the result false.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::file_status status = entry->symlink_status(error);
        if (fs::is_directory(status)) {
            // The recursive call comes first in the && so that later entries are still handled
            // after a failure.
            emptied = EmptyWorkFolder(entry->path()) && emptied;
        } else if (fs::is_regular_file(status) || fs::is_symlink(status)) {
            std::error_code removeError;
            emptied = fs::remove(entry->path(), removeError) && emptied;
        }
    }
    return emptied && !error;
}
