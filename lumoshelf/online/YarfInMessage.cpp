#include "online/YarfInMessage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "online/OnlineReports.h"

namespace {

constexpr std::size_t kExceptionTextSize = 259;

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = line.find('|', start);
        fields.push_back(line.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) return fields;
        start = bar + 1;
    }
}

std::string_view Field(const std::vector<std::string_view>& fields, std::size_t index) {
    return index < fields.size() ? fields[index] : std::string_view();
}

// The fields after the tag up to the first empty one.
std::vector<std::string> FieldsUpToEmpty(const std::vector<std::string_view>& fields) {
    std::vector<std::string> values;
    for (std::size_t i = 1; i < fields.size() && !fields[i].empty(); ++i)
        values.emplace_back(fields[i]);
    return values;
}

// A plain non-negative decimal no larger than limit; a sender's carriage return after it is
// allowed.
bool ReadFileSize(std::string_view text, std::size_t limit, std::size_t& size) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.empty()) return false;
    std::size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const std::size_t digit = static_cast<std::size_t>(c - '0');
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
        if (step <= 0) break;
        written += static_cast<std::size_t>(step);
    }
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
        const void* end = std::memchr(data + position, '\n', Remaining());
        if (end == nullptr) return false;
        const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(end) - data);
        line = std::string_view(data + position, stop - position);
        position = stop + 1;
        return true;
    }
};

void CYarfInMessage::Parse(const char* data, std::size_t length) {
    Cursor cursor{data, length};
    while (cursor.position < length) {
        const std::size_t before = cursor.position;
        try {
            ReadLine(cursor);
        } catch (const CYarfInMessageException& error) {
            Report(error);
        }
        if (cursor.position == before) break;
    }
}

void CYarfInMessage::ReadLine(Cursor& cursor) {
    std::string_view line;
    if (!cursor.NextLine(line)) return;
    const std::vector<std::string_view> fields = SplitFields(line);
    const std::string_view tag = fields.front();
    if (tag == "begin_message") {
        if (Field(fields, 1).empty()) Fail("no yarf type after begin_message tag");
        type_ = Field(fields, 1);
    } else if (tag == "begin_files") {
        ReadFilesSection(cursor);
    } else if (tag == "s") {
        ReadScalar(fields);
    } else {
        ReadTableLine(fields);
    }
}

void CYarfInMessage::ReadFilesSection(Cursor& cursor) {
    std::string_view line;
    while (cursor.NextLine(line)) {
        const std::vector<std::string_view> fields = SplitFields(line);
        const std::string_view tag = fields.front();
        if (tag == "end_files") return;
        if (tag != "file")
            Fail("unexpected yarf tag, got (" + std::string(tag) + "), expected (file)");
        const std::string name(Field(fields, 1));
        if (name.empty()) Fail("no filename after yarf file tag");
        std::size_t size = 0;
        if (!ReadFileSize(Field(fields, 2), cursor.Remaining(), size))
            Fail("no file size after yarf file tag");
        const auto scalar = fileNames_.find(name);
        if (scalar != fileNames_.end()) {
            CYarfEmbeddedFile& file = files_[scalar->second];
            file = CYarfEmbeddedFile{
                name, std::string(cursor.data + cursor.position, size), {}, false};
        }
        cursor.position += size;
    }
}

void CYarfInMessage::ReadScalar(const std::vector<std::string_view>& fields) {
    const std::string_view name = Field(fields, 1);
    const std::string_view type = Field(fields, 2);
    const std::string_view value = Field(fields, 3);
    if (name.empty()) Fail("no scalar name after yarf scalar tag");
    if (type != "8s" && type != "file")
        Fail("no type tag after yarf scalar tag, expected (8s) or (file), got (" +
             std::string(type) + ")");
    if (value.empty()) Fail("no scalar value after yarf scalar tag");
    scalars_[std::string(name)] = std::string(value);
    if (type == "file") fileNames_[std::string(value)] = std::string(name);
}

void CYarfInMessage::ReadTableLine(const std::vector<std::string_view>& fields) {
    const std::string_view tag = fields.front();
    if (tag == "begin_table") {
        if (Field(fields, 1).empty()) Fail("no table name after yarf table tag");
        currentTableName_ = Field(fields, 1);
        currentTable_.reset();
    } else if (tag == "types") {
        currentTable_ = std::make_unique<CYarfTable>();
        currentTable_->types = FieldsUpToEmpty(fields);
    } else if (tag == "r") {
        // A row before its table's column types has no table to go to and is dropped.
        if (currentTable_) currentTable_->rows.push_back(FieldsUpToEmpty(fields));
    } else if (tag == "end_table") {
        if (currentTable_) tables_[currentTableName_] = std::move(*currentTable_);
        currentTable_.reset();
        currentTableName_.clear();
    }
}

void CYarfInMessage::Fail(std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    throw CYarfInMessageException(text);
}

void CYarfInMessage::Report(const CYarfInMessageException& error) {
    std::fprintf(stderr, "Caught yarf exception: (%s)\n", error.Text().c_str());
    errors_.push_back(error.Text());
    if (reports_) reports_->ShowMessage(error.Text());
}

std::string CYarfInMessage::GetScalar(const std::string& name) const {
    const auto found = scalars_.find(name);
    return found == scalars_.end() ? std::string() : found->second;
}

void CYarfInMessage::SetFileName(const std::string& scalarName, const std::string& path) {
    const auto found = files_.find(scalarName);
    if (found != files_.end()) found->second.savePath = path;
}

int CYarfInMessage::SaveFiles() {
    int written = 0;
    for (auto& [scalar, file] : files_) {
        if (file.saved || file.savePath.empty()) continue;
        int error = 0;
        if (!WriteWholeFile(file.savePath, file.bytes, error)) {
            char text[512];
            std::snprintf(text, sizeof text, "Caught file exception (%d): (%s)\n", error,
                          file.savePath.c_str());
            std::fputs(text, stderr);
            if (reports_) reports_->ShowMessage(text);
            continue;
        }
        file.saved = true;
        ++written;
    }
    return written;
}
