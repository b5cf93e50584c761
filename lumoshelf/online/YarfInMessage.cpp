/*
 * Parses a reply line by line: Parse drives ReadLine over a cursor, and ReadLine dispatches on
 * each line's first field to the message type, scalar, files section or table readers. Each reader
 * returns an error text instead of throwing, and Report keeps the first few of these texts. A file
 * scalar records its carried name, so the files section can attach the raw bytes after a file line
 * to the scalar that named them. SaveFiles later writes those bytes to the paths set through
 * SetFileName.
 */
#include "online/YarfInMessage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "library/Translation.h"
#include "online/OnlineReports.h"

using lumo::Fill;
using lumo::Tr;

namespace {

constexpr std::size_t kExceptionTextSize = 259;

// A plain non-negative decimal no larger than limit; a sender's carriage return after it is
// allowed.
bool ReadFileSize(std::string_view text, std::size_t limit, std::size_t& size) {
    // So "12\r" reads as 12.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.empty()) return false;
    std::size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const std::size_t digit = static_cast<std::size_t>(c - '0');
        // Checks before multiplying that value*10+digit stays within limit, so it cannot overflow.
        // With limit 25, value 2 and digit 6, (25-6)/10 is 1 and 2 exceeds it, so 26 is refused.
        if (digit > limit || value > (limit - digit) / 10) return false;
        value = value * 10 + digit;
    }
    size = value;
    return true;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, int& error) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = errno;
        return false;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t step = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (step < 0 && errno == EINTR) continue;
        // A write that returns 0 ends the loop, and the short count becomes an error below.
        if (step <= 0) break;
        written += static_cast<std::size_t>(step);
    }
    // EIO is used when a short write left errno at 0.
    error = written == bytes.size() ? 0 : (errno != 0 ? errno : EIO);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return true;
    ::unlink(path.c_str());
    return false;
}

}  // namespace

CYarfInMessageException::CYarfInMessageException(std::string_view text)
    : text_(text.substr(0, kExceptionTextSize)) {}

struct CYarfInMessage::Cursor {
    const char* data;
    std::size_t length;
    std::size_t position = 0;

    std::size_t Remaining() const { return length - position; }
    // The next line without its line feed; false (and no move) when no line feed is left.
    bool NextLine(std::string_view& line) {
        // Searches only from position to the end of the data, so a line never reaches past length.
        const void* end = std::memchr(data + position, '\n', Remaining());
        if (end == nullptr) return false;
        const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(end) - data);
        line = std::string_view(data + position, stop - position);
        position = stop + 1;
        return true;
    }
};

// The fields of a line, split off one at a time as they are asked for.
class CYarfInMessage::Fields {
public:
    explicit Fields(std::string_view line) : rest_(line) {}
    // The next field; "" once the line has no more.
    std::string_view Next() {
        // After the last field has been handed out, each further call returns empty. An empty
        // field in the middle, as in "a||b", also returns empty.
        if (done_) return {};
        const std::size_t bar = rest_.find('|');
        const std::string_view field = rest_.substr(0, bar);
        if (bar == std::string_view::npos) {
            done_ = true;
        } else {
            rest_.remove_prefix(bar + 1);
        }
        return field;
    }

private:
    std::string_view rest_;
    bool done_ = false;
};

void CYarfInMessage::Parse(const char* data, std::size_t length) {
    Cursor cursor{data, length};
    while (cursor.position < length) {
        const std::size_t before = cursor.position;
        if (const std::string error = ReadLine(cursor); !error.empty()) Report(error);
        // A cursor that did not move found no line feed. The loop then ends, and any bytes after
        // the last line feed are left unread.
        if (cursor.position == before) break;
    }
}

std::string CYarfInMessage::ReadLine(Cursor& cursor) {
    std::string_view line;
    // With no complete line left, nothing is read and no error is returned, which makes Parse
    // stop.
    if (!cursor.NextLine(line)) return {};
    Fields fields(line);
    const std::string_view tag = fields.Next();
    if (tag == "begin_message") {
        const std::string_view type = fields.Next();
        if (type.empty()) return Tr("no yarf type after begin_message tag");
        type_ = type;
        return {};
    }
    if (tag == "begin_files") return ReadFilesSection(cursor);
    if (tag == "s") return ReadScalar(fields);
    // Every other tag, including unknown ones, goes to the table reader, which ignores tags it
    // does not know.
    return ReadTableLine(tag, fields);
}

std::string CYarfInMessage::ReadFilesSection(Cursor& cursor) {
    std::string_view line;
    while (cursor.NextLine(line)) {
        Fields fields(line);
        const std::string_view tag = fields.Next();
        // Running out of lines before end_files ends the section without an error.
        if (tag == "end_files") return {};
        if (tag != "file") return Fill(Tr("unexpected yarf tag, got (%1), expected (file)"), {tag});
        const std::string_view name = fields.Next();
        if (name.empty()) return Tr("no filename after yarf file tag");
        std::size_t size = 0;
        // Bounding the size by the bytes left keeps the skip below inside the data: with 10 bytes
        // left, a size of 11 is refused.
        if (!ReadFileSize(fields.Next(), cursor.Remaining(), size))
            return Tr("no file size after yarf file tag");
        const auto scalar = fileNames_.find(std::string(name));
        // Bytes are kept only for a carried name that a file scalar declared earlier, and they are
        // stored under that scalar's name. The bytes of any other file are skipped.
        if (scalar != fileNames_.end()) {
            CYarfEmbeddedFile& file = files_[scalar->second];
            file = CYarfEmbeddedFile{
                std::string(name), std::string(cursor.data + cursor.position, size), {}, false};
        }
        // The bytes follow the file line directly, with no line feed of their own, so the next
        // line begins right after them.
        cursor.position += size;
    }
    return {};
}

std::string CYarfInMessage::ReadScalar(Fields& fields) {
    const std::string_view name = fields.Next();
    const std::string_view type = fields.Next();
    const std::string_view value = fields.Next();
    if (name.empty()) return Tr("no scalar name after yarf scalar tag");
    if (type != "8s" && type != "file")
        return Fill(Tr("no type tag after yarf scalar tag, expected (8s) or (file), got (%1)"),
                    {type});
    if (value.empty()) return Tr("no scalar value after yarf scalar tag");
    std::string key(name);
    const bool isFile = type == "file";
    const bool newName = scalars_.find(key) == scalars_.end();
    const bool newFileName = isFile && fileNames_.find(std::string(value)) == fileNames_.end();
    // Only a name not yet present counts toward a limit, so a scalar's value can still be replaced
    // while 4096 are held.
    if ((newName && scalars_.size() >= kMostScalars) ||
        (newFileName && fileNames_.size() >= kMostScalars))
        return Fill(Tr("too many yarf scalars, at most (%1)"), {std::to_string(kMostScalars)});
    // Maps the carried name back to this scalar so ReadFilesSection can find the owner of a file
    // line. A later scalar with the same carried name takes the mapping over.
    if (isFile) fileNames_[std::string(value)] = key;
    scalars_[std::move(key)] = value;
    return {};
}

std::string CYarfInMessage::ValuesUpToEmpty(Fields& fields, CYarfTable::Row& values) {
    // An empty field ends the values, so "r|a||b" gives a row holding only "a".
    for (std::string_view value; !(value = fields.Next()).empty();) {
        if (values.size() == kMostFields)
            return Fill(Tr("too many fields in a yarf line, at most (%1)"),
                        {std::to_string(kMostFields)});
        values.push_back(value);
    }
    return {};
}

std::string CYarfInMessage::ReadTableLine(std::string_view tag, Fields& fields) {
    CYarfTable::Row values;
    if (tag == "begin_table") {
        const std::string_view name = fields.Next();
        if (name.empty()) return Tr("no table name after yarf table tag");
        currentTableName_ = name;
        // A new table name drops any table that was begun but not ended.
        currentTable_.reset();
    } else if (tag == "types") {
        if (std::string error = ValuesUpToEmpty(fields, values); !error.empty()) return error;
        // Each types line starts a fresh table, and any rows added since the last types line are
        // discarded before they were stored.
        currentTable_ = std::make_unique<CYarfTable>();
        currentTable_->SetTypes(values);
    } else if (tag == "r") {
        if (std::string error = ValuesUpToEmpty(fields, values); !error.empty()) return error;
        // A row before its table's column types has no table to go to and is dropped.
        if (currentTable_) currentTable_->AddRow(values);
    } else if (tag == "end_table") {
        // The limit refuses only a new name; ending a table under a name already held replaces
        // that table.
        if (currentTable_ && tables_.size() >= kMostTables &&
            tables_.find(currentTableName_) == tables_.end())
            return Fill(Tr("too many yarf tables, at most (%1)"), {std::to_string(kMostTables)});
        if (currentTable_) tables_[currentTableName_] = std::move(*currentTable_);
        currentTable_.reset();
        currentTableName_.clear();
    }
    return {};
}

void CYarfInMessage::Report(const std::string& text) {
    // Every error is counted, but only the first 10 are printed, kept and shown.
    if (++errorCount_ > kMostErrorsKept) return;
    const CYarfInMessageException error(text);
    std::fprintf(stderr, "%s\nCaught yarf exception: (%s)\n", error.Text().c_str(),
                 error.Text().c_str());
    errors_.push_back(error.Text());
    if (reports_) reports_->ShowMessage(error.Text());
}

const std::string& CYarfInMessage::GetScalar(const std::string& name) const {
    // A static empty string, so the returned reference stays valid when the scalar is missing.
    static const std::string kNone;
    const auto found = scalars_.find(name);
    return found == scalars_.end() ? kNone : found->second;
}

void CYarfInMessage::SetFileName(const std::string& scalarName, const std::string& path) {
    const auto found = files_.find(scalarName);
    if (found != files_.end()) found->second.savePath = path;
}

int CYarfInMessage::SaveFiles() {
    int written = 0;
    for (auto& [scalar, file] : files_) {
        // A saved file is skipped so that no later call writes it twice. A file without a path
        // waits for SetFileName.
        if (file.saved || file.savePath.empty()) continue;
        int error = 0;
        if (!WriteWholeFile(file.savePath, file.bytes, error)) {
            const std::string text = Fill(Tr("Caught file exception (%1): (%2)\n"),
                                          {std::to_string(error), file.savePath});
            std::fputs(text.c_str(), stderr);
            if (reports_) reports_->ShowMessage(text);
            // saved stays false, so a later SaveFiles call retries this file.
            continue;
        }
        file.saved = true;
        ++written;
    }
    return written;
}
