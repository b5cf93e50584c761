/*
 * Keeps a list of file changes in a text file named after the library with ".pending", one change
 * per line: the kind's word, then the escaped path, source and record, separated by tabs. Record
 * replaces the whole list atomically, Read parses it back skipping malformed lines, and Done
 * removes it. IsDue uses the caller's test of whether a path is named to tell whether a change
 * still has work to do.
 */
#include "library/PendingFileChanges.h"

#include <unistd.h>

#include <charconv>
#include <sstream>

#include "library/FileUtil.h"

namespace {

// The list is read back by this program only, but it is outside data all the same.
constexpr std::uint64_t kMaxListBytes = UINT64_C(64) << 20;
// A kind is written as the word at its enum value and read back by position, so this order must
// match PendingFileChange::Kind.
constexpr const char* kKinds[] = {"trash", "trash-else-for-good", "for-good", "delete-source",
                                  "restore"};

// Paths may hold any byte but NUL; tabs, line ends and '%' are written as %XX.
std::string Escaped(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const unsigned char c : text) {
        // Tabs and line ends would split fields or lines, and '%' itself is escaped so that
        // decoding is unambiguous; a tab becomes %09.
        if (c == '\t' || c == '\n' || c == '\r' || c == '%') {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0xF];
        } else {
            escaped += char(c);
        }
    }
    return escaped;
}

std::string Unescaped(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        // Needs two characters after '%': "%0A" decodes to a line feed, while a trailing "%4" or a
        // "%zz" is kept as written.
        if (text[i] == '%' && i + 2 < text.size() &&
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr ==
                text.data() + i + 3) {
            plain += char(value);
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        // With no tab, npos minus start still takes the rest of the line, so a line with n tabs
        // gives n+1 fields.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

}  // namespace

PendingFileChanges::PendingFileChanges(std::string libraryPath)
    : path_(std::move(libraryPath) + ".pending") {}

bool PendingFileChanges::Record(const std::vector<PendingFileChange>& changes,
                                std::error_code& error) {
    std::string text;
    for (const PendingFileChange& change : changes)
        text += std::string(kKinds[int(change.kind)]) + '\t' + Escaped(change.path) + '\t' +
                Escaped(change.source) + '\t' + Escaped(change.record) + '\n';
    return lumo::WriteFileAtomically(path_, text, error);
}

std::vector<PendingFileChange> PendingFileChanges::Read() const {
    std::vector<PendingFileChange> changes;
    const auto text = lumo::ReadWholeFile(path_, kMaxListBytes);
    if (!text) return changes;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string_view> fields = Fields(line);
        // Lines without exactly four fields, or with an unknown kind word, are skipped.
        if (fields.size() != 4) continue;
        for (int kind = 0; kind < int(std::size(kKinds)); ++kind) {
            if (fields[0] != kKinds[kind]) continue;
            changes.push_back({PendingFileChange::Kind(kind), Unescaped(fields[1]),
                               Unescaped(fields[2]), Unescaped(fields[3])});
        }
    }
    return changes;
}

void PendingFileChanges::Done() { ::unlink(path_.c_str()); }

bool IsDue(const PendingFileChange& change, const std::function<bool(const std::string&)>& named) {
    switch (change.kind) {
        case PendingFileChange::Kind::DeleteSource:
        case PendingFileChange::Kind::Restore:
            return named(change.path);
        default:
            return !named(change.path);
    }
}
