#include "library/SettingsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "library/FileUtil.h"
#include "library/Translation.h"

namespace {

using lumo::Fill;
using lumo::Tr;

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

std::optional<std::string> ValueIn(const std::string& bytes, const std::string& section,
                                   const std::string& value) {
    std::vector<Line> lines = ParseLines(bytes);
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

// The lock that writers of one settings file take over its read, change and rename, so that
// writers in other processes, or with another store on the same file, wait for each other instead
// of writing over each other's values: an flock on a lock file beside it that only this user may
// open, so that nobody else can hold up the writes. Opened for writing, as an exclusive lock over
// NFS needs. A lock that does not come within the wait is given up.
class SettingsWriteLock {
public:
    SettingsWriteLock(const std::string& file, std::chrono::milliseconds wait) {
        const std::filesystem::path path(file);
        lockPath_ = (path.parent_path() / ("." + path.filename().string() + ".lock")).string();
        if (!OpenOwnLockFile(path.parent_path())) {
            Release();
            return;
        }
        const auto until = std::chrono::steady_clock::now() + wait;
        auto pause = std::chrono::milliseconds(2);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) {
                problem_ = errno == EWOULDBLOCK
                               ? Fill(Tr("another lumoshelf or lumoctl is writing the settings "
                                         "and holds their lock file %1; try again when it has "
                                         "finished"),
                                      {lockPath_})
                               : Fill(Tr("the lock file %1 cannot be locked: %2"),
                                      {lockPath_, std::strerror(errno)});
                Release();
                return;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
    }
    ~SettingsWriteLock() { Release(); }
    SettingsWriteLock(const SettingsWriteLock&) = delete;
    SettingsWriteLock& operator=(const SettingsWriteLock&) = delete;
    bool Held() const { return fd_ >= 0; }
    // Why the lock is not held.
    const std::string& Problem() const { return problem_; }

private:
    // The lock file, this user's and no one else's to open. One that another user left (a command
    // run as root) is replaced, in a folder of this user's own.
    bool OpenOwnLockFile(const std::filesystem::path& folder) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            Release();
            fd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                         0600);
            if (fd_ < 0 && errno != EACCES && errno != ELOOP && errno != EISDIR) {
                problem_ = Fill(Tr("the lock file %1 cannot be opened: %2"),
                                {lockPath_, std::strerror(errno)});
                return false;
            }
            struct stat info {};
            if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
                if (::geteuid() == 0) return true;  // root opens anything anyway
                if (info.st_uid == ::geteuid() &&
                    ((info.st_mode & 077) == 0 || ::fchmod(fd_, 0600) == 0))
                    return true;
            }
            struct stat holder {};
            if (attempt > 0 || ::lstat(folder.empty() ? "." : folder.c_str(), &holder) != 0 ||
                holder.st_uid != ::geteuid() || ::unlink(lockPath_.c_str()) != 0)
                break;
        }
        problem_ = Fill(Tr("the lock file %1 belongs to another user and cannot be replaced; "
                           "remove it, and the settings can be written again"),
                        {lockPath_});
        return false;
    }

    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::string lockPath_;
    std::string problem_;
    int fd_ = -1;
};

// The file's lines with the value set; false when the value stands as it is already.
bool SetValue(std::vector<Line>& lines, const std::string& section, const std::string& value,
              const std::string& text) {
    Line line;
    line.text = EncodeSettingsValueName(value) + "=" + text;
    line.kind = Line::Value;
    line.name = value;
    Location where = Locate(lines, section, value);
    if (where.value && lines[*where.value].text == line.text) return false;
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
    return true;
}

// The file's lines, none for a file that is surely not there; nothing when it cannot be read,
// with the reason in error.
std::optional<std::vector<Line>> ReadLines(const std::string& path, std::error_code& error) {
    errno = 0;
    if (auto bytes = lumo::ReadWholeFile(path, kMaxSettingsFileBytes)) return ParseLines(*bytes);
    error.assign(errno != 0 ? errno : EIO, std::generic_category());
    if (lumo::IsSurelyMissing(path)) return std::vector<Line>{};
    return std::nullopt;
}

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

// A write holds the lock over its read, change and rename, so that other processes' writes wait
// for it, and replaces the file a symbolic link leads to, not the link. A value that stays as it
// is costs no lock and no write.

bool CLXSettingsStore::ReadString(const std::string& section, const std::string& value,
                                  std::string& out) const {
    std::lock_guard lock(mutex_);
    errno = 0;
    const auto bytes = lumo::ReadWholeFile(path_, kMaxSettingsFileBytes);
    const int error = errno != 0 ? errno : EIO;
    // A file that is there but cannot be read holds values that only seem missing.
    lastReadFailed_ = !bytes && !lumo::IsSurelyMissing(path_);
    if (lastReadFailed_)
        readProblem_ = Fill(Tr("The settings file %1 cannot be read: %2."),
                            {path_, std::generic_category().message(error)});
    if (!bytes) return false;
    auto text = ValueIn(*bytes, section, value);
    if (!text) return false;
    out = *text;
    return true;
}

bool CLXSettingsStore::WriteString(const std::string& text, const std::string& section,
                                   const std::string& value) {
    std::lock_guard lock(mutex_);
    if (text.find_first_of("\r\n") != std::string::npos) {
        writeProblem_ = Tr("a settings value cannot hold a line break");
        return false;
    }
    const std::string target = WriteTarget(path_);
    std::error_code readError;
    const auto unreadable = [&] {
        // Never replace a settings file that could not be read.
        writeProblem_ =
            Fill(Tr("the settings file %1 cannot be read: %2"), {target, readError.message()});
        return false;
    };
    std::optional<std::vector<Line>> lines = ReadLines(target, readError);
    if (!lines) return unreadable();
    if (!SetValue(*lines, section, value, text)) return true;
    std::error_code error;
    const auto folder = std::filesystem::path(target).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    // After one wait in vain the next writes do not wait again, until one gets the lock.
    const SettingsWriteLock writing(target,
                                    lockTimedOut_ ? std::chrono::milliseconds(0) : lockWait_);
    lockTimedOut_ = !writing.Held();
    if (!writing.Held()) {
        writeProblem_ = writing.Problem();
        return false;
    }
    // Another writer may have changed the file while this one waited.
    lines = ReadLines(target, readError);
    if (!lines) return unreadable();
    if (!SetValue(*lines, section, value, text)) return true;
    if (lumo::WriteFileAtomically(target, JoinLines(*lines), error)) return true;
    writeProblem_ =
        Fill(Tr("the settings file %1 cannot be written: %2"), {target, error.message()});
    return false;
}

std::string CLXSettingsStore::ReadProblem() const {
    std::lock_guard lock(mutex_);
    return readProblem_;
}

std::string CLXSettingsStore::LastReadProblem() const {
    std::lock_guard lock(mutex_);
    return lastReadFailed_ ? readProblem_ : std::string();
}

std::string CLXSettingsStore::WriteProblem() const {
    std::lock_guard lock(mutex_);
    return writeProblem_;
}

void CLXSettingsStore::SetLockWait(std::chrono::milliseconds wait) {
    std::lock_guard lock(mutex_);
    lockWait_ = wait;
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
    if (ReadString(section, value, current)) return true;
    // A file that is there but could not be read keeps its value: no default goes over it.
    return !lastReadFailed_ && WriteString(defaultText, section, value);
}

bool CLXSettingsStore::EnsureNumber(const std::string& section, const std::string& value,
                                    std::uint32_t defaultNumber) {
    std::uint32_t current = 0;
    if (ReadNumber(section, value, current)) return true;
    return !lastReadFailed_ && WriteNumber(defaultNumber, section, value);
}

std::string CLXSettingsStore::StringOr(const std::string& section, const std::string& value,
                                       const std::string& fallback) const {
    std::string text;
    return ReadString(section, value, text) ? text : fallback;
}
