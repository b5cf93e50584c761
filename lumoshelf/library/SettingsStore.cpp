#include "library/SettingsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <vector>

#include "library/FileUtil.h"

namespace {

// Blanks at either end of a name would be trimmed away when the line is read back, and ';' or
// '#' in front would make it a comment, so those are encoded along with the reserved bytes.
std::string PercentEncode(const std::string& name, bool (*reserved)(unsigned char)) {
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        const bool atEdge = i == 0 || i + 1 == name.size();
        const bool blank = c == ' ' || c == '\t';
        if (c == '%' || c < 0x20 || c == 0x7F || reserved(c) || (atEdge && blank) ||
            (i == 0 && (c == ';' || c == '#'))) {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0xF];
        } else {
            encoded += static_cast<char>(c);
        }
    }
    return encoded;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// One line of the file and, for value lines, where the name ends.
struct Line {
    std::string text;
    enum Kind { Other, Section, Value } kind = Other;
    std::string name;  // decoded section or value name
};

std::vector<Line> ParseLines(const std::string& bytes) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        Line line;
        // The text stays as it came, line end aside, so that a rewrite gives back the bytes of
        // every line it does not change.
        line.text = bytes.substr(start, end - start);
        std::string_view body = TrimBlanks(line.text);
        if (!body.empty() && body.front() == '[' && body.back() == ']') {
            line.kind = Line::Section;
            line.name = DecodeSettingsName(std::string(body.substr(1, body.size() - 2)));
        } else if (!body.empty() && body.front() != ';' && body.front() != '#' &&
                   line.text.find('=') != std::string::npos) {
            line.kind = Line::Value;
            line.name = DecodeSettingsName(std::string(
                TrimBlanks(std::string_view(line.text).substr(0, line.text.find('=')))));
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<Line>& lines) {
    std::string bytes;
    for (const Line& line : lines) {
        bytes += line.text;
        bytes += '\n';
    }
    return bytes;
}

// Index of the value line, or of the line after which a new value of that section goes.
struct Location {
    std::optional<size_t> value;
    std::optional<size_t> sectionEnd;
};

Location Locate(const std::vector<Line>& lines, const std::string& section,
                const std::string& value) {
    Location where;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.kind == Line::Section) {
            if (inSection) return where;  // first occurrence of the section wins
            inSection = lumo::EqualsNoCase(line.name, section);
            if (inSection) where.sectionEnd = i;
        } else if (inSection) {
            if (line.kind == Line::Value) {
                where.sectionEnd = i;
                if (lumo::EqualsNoCase(line.name, value)) {
                    where.value = i;
                    return where;
                }
            }
        }
    }
    return where;
}

std::optional<std::string> ReadValue(const std::string& path, const std::string& section,
                                     const std::string& value) {
    auto bytes = lumo::ReadWholeFile(path, kMaxSettingsFileBytes);
    if (!bytes) return std::nullopt;
    std::vector<Line> lines = ParseLines(*bytes);
    Location where = Locate(lines, section, value);
    if (!where.value) return std::nullopt;
    std::string_view text = lines[*where.value].text;
    if (text.ends_with('\r')) text.remove_suffix(1);  // a line end written on Windows
    return std::string(text.substr(text.find('=') + 1));
}

// The file a write replaces: the settings file, or the file its symbolic link leads to, so that
// the link stays a link.
std::string WriteTarget(const std::string& path) {
    constexpr int kMostLinks = 40;
    std::filesystem::path current(path);
    std::error_code error;
    for (int links = 0; links < kMostLinks && std::filesystem::is_symlink(current, error);
         ++links) {
        const std::filesystem::path next = std::filesystem::read_symlink(current, error);
        if (error) return path;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current.string();
}

// An exclusive flock on the folder that holds the settings file, for one read, change and
// rename: writers in other processes, or with another store on the same file, wait for it
// instead of writing over each other's values. The folder, not a lock file beside, so that
// nothing is left next to the settings.
class FolderWriteLock {
public:
    explicit FolderWriteLock(const std::string& file) {
        const std::filesystem::path folder = std::filesystem::path(file).parent_path();
        fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderWriteLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderWriteLock(const FolderWriteLock&) = delete;
    FolderWriteLock& operator=(const FolderWriteLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace

std::string EncodeSettingsSectionName(const std::string& name) {
    return PercentEncode(name, [](unsigned char c) { return c == ']' || c == '['; });
}

std::string EncodeSettingsValueName(const std::string& name) {
    return PercentEncode(name, [](unsigned char c) { return c == '=' || c == '['; });
}

std::string DecodeSettingsName(const std::string& encoded) {
    std::string name;
    for (size_t i = 0; i < encoded.size(); ++i) {
        unsigned value = 0;
        if (encoded[i] == '%' && i + 2 < encoded.size() &&
            std::from_chars(encoded.data() + i + 1, encoded.data() + i + 3, value, 16).ptr ==
                encoded.data() + i + 3) {
            name += static_cast<char>(value);
            i += 2;
        } else {
            name += encoded[i];
        }
    }
    return name;
}

CLXSettingsStore::CLXSettingsStore(std::string path) : path_(std::move(path)) {}

// A write holds the folder's lock over its read, change and rename, so that other processes'
// writes wait for it, and replaces the file a symbolic link leads to, not the link.

bool CLXSettingsStore::ReadString(const std::string& section, const std::string& value,
                                  std::string& out) const {
    std::lock_guard lock(mutex_);
    auto text = ReadValue(path_, section, value);
    if (!text) return false;
    out = *text;
    return true;
}

bool CLXSettingsStore::WriteString(const std::string& text, const std::string& section,
                                   const std::string& value) {
    if (text.find_first_of("\r\n") != std::string::npos) return false;
    std::lock_guard lock(mutex_);
    const std::string target = WriteTarget(path_);
    std::error_code error;
    const auto folder = std::filesystem::path(target).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    const FolderWriteLock writing(target);
    if (!writing.Held()) return false;
    std::vector<Line> lines;
    if (auto bytes = lumo::ReadWholeFile(target, kMaxSettingsFileBytes)) {
        lines = ParseLines(*bytes);
    } else if (!lumo::IsSurelyMissing(target)) {
        return false;  // never replace a settings file that could not be read
    }
    Line line;
    line.text = EncodeSettingsValueName(value) + "=" + text;
    line.kind = Line::Value;
    line.name = value;
    Location where = Locate(lines, section, value);
    // A value that stays as it is costs no write, and no wait for the disk.
    if (where.value && lines[*where.value].text == line.text) return true;
    if (where.value) {
        lines[*where.value] = std::move(line);
    } else if (where.sectionEnd) {
        lines.insert(lines.begin() + static_cast<long>(*where.sectionEnd) + 1, std::move(line));
    } else {
        if (!lines.empty() && !lines.back().text.empty()) lines.push_back(Line{});
        lines.push_back(
            Line{"[" + EncodeSettingsSectionName(section) + "]", Line::Section, section});
        lines.push_back(std::move(line));
    }
    return lumo::WriteFileAtomically(target, JoinLines(lines));
}

bool CLXSettingsStore::ReadNumber(const std::string& section, const std::string& value,
                                  std::uint32_t& out) const {
    std::string text;
    if (!ReadString(section, value, text)) return false;
    std::string_view digits = TrimBlanks(text);
    std::uint32_t number = 0;
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() || digits.empty())
        return false;
    out = number;
    return true;
}

bool CLXSettingsStore::WriteNumber(std::uint32_t number, const std::string& section,
                                   const std::string& value) {
    return WriteString(std::to_string(number), section, value);
}

bool CLXSettingsStore::EnsureString(const std::string& section, const std::string& value,
                                    const std::string& defaultText) {
    std::string current;
    return ReadString(section, value, current) || WriteString(defaultText, section, value);
}

bool CLXSettingsStore::EnsureNumber(const std::string& section, const std::string& value,
                                    std::uint32_t defaultNumber) {
    std::uint32_t current = 0;
    return ReadNumber(section, value, current) || WriteNumber(defaultNumber, section, value);
}

std::string CLXSettingsStore::StringOr(const std::string& section, const std::string& value,
                                       const std::string& fallback) const {
    std::string text;
    return ReadString(section, value, text) ? text : fallback;
}
