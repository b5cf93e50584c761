/*
 * Turns the reader's fetched title list into an INI file and reads titles and their fields from
 * it. Count bounds the index that TitleLine accepts. TitleLine takes a title's whole line from the
 * profile reader, and FieldOfLine pulls one quoted value out of it, so Field and HasMarkupKind go
 * through all three. Until Load or LoadFromText has run, the list is empty and Count reports 1001.
 */
#include "library/ReaderTitleList.h"

#include <algorithm>
#include <cctype>

#include "library/FileUtil.h"
#include "library/LXMarkup.h"
#include "library/StringIds.h"

namespace {
constexpr int kTempFileError = 11;

bool IsKeyCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

int ConvertReaderTitleList(const std::string& path) {
    // 256u << 20 caps the read at 256 MiB.
    auto fetched = lumo::ReadWholeFile(path, 256u << 20);
    if (!fetched) return kTempFileError;
    std::string converted = "[LumoBook]\r\n";
    converted.reserve(fetched->size() + converted.size());
    // The last fetched byte is dropped and every carriage return removed; the section line put in
    // first keeps its own "\r\n".
    if (!fetched->empty()) fetched->pop_back();
    for (char c : *fetched)
        if (c != '\r') converted += c;
    return lumo::WriteFileAtomically(path, converted) ? 0 : kTempFileError;
}

std::string ReaderTitleUrl(const std::string& url, const std::string& fileName) {
    if (!url.empty()) return url;
    // Example: "book.lx" gives "ebook:adhoc-book", while "adhoc-7.lx" gives "ebook:adhoc-7".
    const std::string base = fileName.substr(0, fileName.find(".lx"));
    return (base.find("adhoc-") != std::string::npos ? "ebook:" : "ebook:adhoc-") + base;
}

std::string ReaderTitleOwner(const std::string& username) {
    return username.empty() ? "[none]" : username;
}

int CLXReaderTitleList::Load(const std::string& path) {
    auto text = lumo::ReadWholeFile(path, 256u << 20);
    if (!text) return kTempFileError;
    LoadFromText(*text);
    return 0;
}

void CLXReaderTitleList::LoadFromText(const std::string& text) { reader_ = CLXProfileReader(text); }

int CLXReaderTitleList::Count(int& count) const {
    count = reader_.GetInt("LumoBook", "TITLECOUNT", -1);
    if (count == -1) {
        count = 0;
        return ids::kReaderDataNotFound;
    }
    // The list cannot hold more titles than it has lines; a count beyond them would only walk
    // through missing titles.
    count = static_cast<int>(
        std::min<size_t>(static_cast<size_t>(std::max(count, 0)), reader_.KeyCount("LumoBook")));
    return 0;
}

int CLXReaderTitleList::TitleLine(int index, std::string& line) const {
    int count = 0;
    if (int error = Count(count)) return error;
    if (index < 0 || index >= count) return ids::kInternalError;
    // Read whole: a fixed line buffer would cut long lines and lose their last fields.
    line = reader_.GetString("LumoBook", "Title" + std::to_string(index));
    return line.empty() ? ids::kReaderDataNotFound : 0;
}

int CLXReaderTitleList::Field(int index, const std::string& key, std::string& value) const {
    std::string line;
    if (int error = TitleLine(index, line)) return error;
    return FieldOfLine(line, key, value);
}

int CLXReaderTitleList::FieldOfLine(std::string_view line, std::string_view key,
                                    std::string& value) {
    const std::string pattern = std::string(key) + "=";
    size_t at = line.find(pattern);
    // A key inside a longer key ("subtitle=" for "title") is not the key.
    while (at != std::string::npos && at > 0 && IsKeyCharacter(line[at - 1]))
        at = line.find(pattern, at + 1);
    // Example: in `subtitle="x" title="y"` with key "title", the match at 3 follows 'b' and is
    // skipped. The one at 13 follows a blank and gives "y". The value is whatever lies between the
    // next two quotes after "=".
    if (at == std::string::npos) return ids::kUnexpectedReaderData;
    size_t open = line.find('"', at + pattern.size());
    if (open == std::string::npos) return ids::kUnexpectedReaderData;
    size_t close = line.find('"', open + 1);
    if (close == std::string::npos) return ids::kUnexpectedReaderData;
    value = line.substr(open + 1, close - open - 1);
    return 0;
}

bool CLXReaderTitleList::HasMarkupKind(int index, std::uint32_t kind) const {
    static const char* const keys[] = {"", "LA", "LH", "LN"};
    // The range check keeps kind inside keys before it is used as an index. A missing key or any
    // other Field error gives false, while an empty value counts as yes.
    if (kind < CLXMarkup::Annotation || kind > CLXMarkup::Note) return false;
    std::string value;
    if (Field(index, keys[kind], value) != 0) return false;
    return FlagSaysYes(value);
}
