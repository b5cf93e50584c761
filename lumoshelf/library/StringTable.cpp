/*
 * Serves the numbered user-visible texts from one process-wide table. An id counts only if it is
 * in BuiltInStrings; a text loaded by LoadOverrides wins when present, and otherwise the built-in
 * English goes through the gettext wrappers. The override map is the only shared mutable state,
 * and it is read and replaced under mutex_. LXString and MessageText wrap the singleton, and
 * FilledText puts values into printf-style placeholders.
 */
#include "library/StringTable.h"
#include "library/StringIds.h"

#include <cctype>
#include <filesystem>

#include "library/CatalogueFile.h"
#include "library/FileUtil.h"
#include "library/ProfileReader.h"
#include "library/Translation.h"

namespace {

// Turns "\n", "\r" and "\t" into control characters. Any other escaped character stands for itself
// ("\\" gives one backslash, "\q" gives "q"), and a lone backslash at the very end is kept.
std::string Unescape(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        char next = text[++i];
        switch (next) {
            case 'n':
                plain += '\n';
                break;
            case 'r':
                plain += '\r';
                break;
            case 't':
                plain += '\t';
                break;
            default:
                plain += next;
                break;
        }
    }
    return plain;
}

const BuiltInString* FindBuiltIn(unsigned id) {
    // Built once, on the first call; with a duplicate id, emplace keeps the first entry.
    static const std::map<unsigned, const BuiltInString*> byId = [] {
        std::map<unsigned, const BuiltInString*> entries;
        for (const BuiltInString& entry : BuiltInStrings()) entries.emplace(entry.id, &entry);
        return entries;
    }();
    auto found = byId.find(id);
    return found == byId.end() ? nullptr : found->second;
}

}  // namespace

CLXStringTable& CLXStringTable::Instance() {
    static CLXStringTable table;
    return table;
}

bool CLXStringTable::Load(unsigned id, std::string& out) const {
    const BuiltInString* entry = FindBuiltIn(id);
    if (!entry) return false;
    out = Text(id, 0);
    return true;
}

std::string CLXStringTable::Text(unsigned id) const { return Text(id, 0); }

std::string CLXStringTable::Text(unsigned id, unsigned long count) const {
    const BuiltInString* entry = FindBuiltIn(id);
    // An unknown id gives an empty text before the overrides are even consulted.
    if (!entry) return {};
    {
        std::lock_guard lock(mutex_);
        if (auto found = overrides_.find(id); found != overrides_.end()) return found->second;
    }
    // The owner of self-published titles is stored in the cards and compared with them.
    if (id == ids::kNoOwner) return entry->text;
    // A counting entry picks its form by count, through the plural rules of the user's language.
    return entry->plural ? lumo::TrN(entry->text, entry->plural, count) : lumo::Tr(entry->text);
}

bool CLXStringTable::LoadOverrides(const std::string& dataFolder, const std::string& languageCode) {
    auto path = std::filesystem::path(dataFolder) / ("strings_" + languageCode + ".ini");
    // A file over 4u << 20 bytes (4 MiB) is not read; a failure returns false and keeps the
    // current overrides.
    auto bytes = lumo::ReadWholeFile(path.string(), 4u << 20);
    if (!bytes) return false;
    CLXProfileReader reader(*bytes);
    // Filled without the lock and swapped in whole, so a successful load also drops every override
    // the new file does not name.
    std::map<unsigned, std::string> overrides;
    for (const BuiltInString& entry : BuiltInStrings()) {
        const auto replacement = reader.Find("Strings", std::to_string(entry.id));
        if (!replacement) continue;
        // A text that a terminal would take as commands stays as it was built in.
        std::string text = Unescape(*replacement);
        if (lumo::IsReadableText(text)) overrides[entry.id] = std::move(text);
    }
    std::lock_guard lock(mutex_);
    overrides_ = std::move(overrides);
    return true;
}

void CLXStringTable::ClearOverrides() {
    std::lock_guard lock(mutex_);
    overrides_.clear();
}

std::string LXString(unsigned id) { return CLXStringTable::Instance().Text(id); }

std::string LXString(unsigned id, unsigned long count) {
    return CLXStringTable::Instance().Text(id, count);
}

std::string MessageText(unsigned id) {
    std::string text;
    // Falls back to the kUnknownError entry, and to the fixed line only when that entry is missing
    // too.
    if (CLXStringTable::Instance().Load(id, text) ||
        CLXStringTable::Instance().Load(ids::kUnknownError, text))
        return text;
    return "ERROR: UNKNOWN : Unable to load error string";
}

std::string CurrentLanguageCode() {
    const std::string language = lumo::MessagesLanguage();
    // Cuts at the first '_', '.' or '@' and lowercases the rest, so "de_DE@euro" gives "de".
    return lumo::ToLower(language.substr(0, language.find_first_of("_.@")));
}

namespace {

struct Placeholder {
    size_t length = 0;  // 0: no placeholder at this place
    size_t number = 0;  // 1 and up for "%2$s", 0 for the next value in order
};

// Reads at most three digits after '%', and a nonzero number must be followed by '$'. "%12$lu"
// gives length 6 and number 12, "%d" gives length 2 and number 0, and "%5s" is no placeholder.
Placeholder PlaceholderAt(const std::string& text, size_t at) {
    if (text[at] != '%') return {};
    size_t end = at + 1;
    size_t number = 0;
    while (end < text.size() && end - at < 4 && std::isdigit(static_cast<unsigned char>(text[end])))
        number = number * 10 + static_cast<size_t>(text[end++] - '0');
    if (number > 0) {
        if (end >= text.size() || text[end] != '$') return {};
        ++end;
    }
    for (const std::string_view conversion : {"s", "d", "u", "ld", "lu"}) {
        if (text.compare(end, conversion.size(), conversion) == 0)
            return {end + conversion.size() - at, number};
    }
    return {};
}

}  // namespace

std::string FilledText(const std::string& text, const std::vector<std::string>& values) {
    std::string filled;
    size_t next = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const Placeholder placeholder = PlaceholderAt(text, at);
        // Numbered placeholders count from 1 and leave the running index alone: with {"a","b"},
        // "%s %1$s %s" gives "a a b".
        const size_t value = placeholder.number > 0 ? placeholder.number - 1 : next;
        // Text that is no placeholder, and a placeholder past the values, are copied one character
        // at a time, so "%s %s" with one value gives "a %s".
        if (placeholder.length == 0 || value >= values.size()) {
            filled += text[at];
            continue;
        }
        filled += values[value];
        if (placeholder.number == 0) ++next;
        at += placeholder.length - 1;
    }
    return filled;
}
