#include "library/CatalogueFile.h"

#include <algorithm>
#include <cctype>

namespace lumo {
namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kSwappedMagic = 0xde120495;
constexpr std::size_t kHeaderBytes = 28;
constexpr std::size_t kRevisionOneHeaderBytes = 48;
constexpr std::size_t kMostPluralRuleLength = 256;
constexpr int kMostPluralNesting = 16;
constexpr unsigned kMostPluralForms = 8;

class Reader {
public:
    Reader(std::string_view bytes, bool swapped) : bytes_(bytes), swapped_(swapped) {}

    std::uint32_t Word(std::uint64_t at) const {
        std::uint32_t word = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<unsigned char>(bytes_[at + static_cast<unsigned>(i)]);
            word |= std::uint32_t{byte} << (swapped_ ? 24 - 8 * i : 8 * i);
        }
        return word;
    }

private:
    std::string_view bytes_;
    bool swapped_;
};

// The forms of a text, NUL between them, are each readable text.
bool AreReadableForms(std::string_view forms) {
    for (std::size_t start = 0;;) {
        const std::size_t end = forms.find('\0', start);
        if (!IsReadableText(forms.substr(start, end - start))) return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

// The value of a header field ("Plural-Forms"), up to its line's end.
std::optional<std::string_view> HeaderField(std::string_view header, std::string_view name) {
    for (std::size_t start = 0; start < header.size();) {
        std::size_t end = header.find('\n', start);
        if (end == std::string_view::npos) end = header.size();
        const std::string_view line = header.substr(start, end - start);
        if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ':')
            return line.substr(name.size() + 1);
        start = end + 1;
    }
    return std::nullopt;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// gettext evaluates the rule by recursion and lets a division by zero stop the program, so a rule
// may only compare, combine and take remainders by numbers that are not zero, as every
// language's rule does.
std::optional<std::string> PluralRuleProblem(std::string_view rule) {
    if (rule.size() > kMostPluralRuleLength) return "its plural rule is too long";
    int depth = 0;
    for (std::size_t at = 0; at < rule.size(); ++at) {
        const char c = rule[at];
        if (c == '(' && ++depth > kMostPluralNesting) return "its plural rule is nested too deeply";
        if (c == ')' && --depth < 0) return "its plural rule has an unmatched parenthesis";
        if (c == '%') {
            std::size_t digit = at + 1;
            while (digit < rule.size() && rule[digit] == ' ') ++digit;
            if (digit >= rule.size() || rule[digit] < '1' || rule[digit] > '9')
                return "its plural rule takes a remainder by something other than a number";
            continue;
        }
        if (std::string_view("n0123456789 \t()?:<>=!&|+-").find(c) == std::string_view::npos)
            return "its plural rule holds a character that a plural rule does not use";
    }
    if (depth != 0) return "its plural rule has an unmatched parenthesis";
    return std::nullopt;
}

std::optional<std::string> HeaderProblem(std::string_view header) {
    if (const auto type = HeaderField(header, "Content-Type")) {
        std::string lower(Trimmed(*type));
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!lower.ends_with("charset=utf-8")) return "its texts are not in UTF-8";
    }
    // gettext takes the first "nplurals=" and the first "plural=" anywhere in the header, not
    // only on the line "Plural-Forms", and reads the rule up to a semicolon or the line's end.
    const std::size_t count = header.find("nplurals=");
    const std::size_t rule = header.find("plural=");
    if (count == std::string_view::npos || rule == std::string_view::npos) return std::nullopt;
    std::size_t at = count + 9;
    while (at < header.size() && std::isspace(static_cast<unsigned char>(header[at]))) ++at;
    unsigned forms = 0;
    for (; at < header.size() && std::isdigit(static_cast<unsigned char>(header[at])); ++at)
        forms =
            std::min(forms * 10 + static_cast<unsigned>(header[at] - '0'), kMostPluralForms + 1);
    if (forms == 0 || forms > kMostPluralForms) return "its number of plural forms is not sound";
    const std::string_view expression = header.substr(rule + 7);
    return PluralRuleProblem(expression.substr(0, expression.find_first_of(";\n")));
}

// A table of count (length, offset) pairs at tableAt, each text inside the file and ended by NUL.
// An original text may begin with its context, ended by EOT ("context\4text"); the user never
// reads that character.
std::optional<std::string> TextTableProblem(const Reader& reader, std::string_view bytes,
                                            std::uint64_t tableAt, std::uint32_t count,
                                            bool withContexts) {
    if (tableAt % 4 != 0 || tableAt + std::uint64_t{count} * 8 > bytes.size())
        return "a table of texts lies outside the file";
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t length = reader.Word(tableAt + std::uint64_t{i} * 8);
        const std::uint64_t offset = reader.Word(tableAt + std::uint64_t{i} * 8 + 4);
        if (offset + length + 1 > bytes.size() || bytes[offset + length] != '\0')
            return "a text lies outside the file or has no end";
        std::string_view text = bytes.substr(offset, length);
        if (const std::size_t end = text.find('\4');
            withContexts && end != std::string_view::npos && IsReadableText(text.substr(0, end)))
            text.remove_prefix(end + 1);
        if (!AreReadableForms(text)) return "a text is not plain UTF-8 or holds control characters";
    }
    return std::nullopt;
}

// gettext probes the hash table until it meets an empty slot, so a table without one would keep
// it searching for ever; a table of two slots or fewer it does not use.
std::optional<std::string> HashTableProblem(const Reader& reader, std::string_view bytes,
                                            std::uint32_t size, std::uint64_t at,
                                            std::uint32_t count) {
    if (size <= 2) return std::nullopt;
    if (at % 4 != 0 || at + std::uint64_t{size} * 4 > bytes.size())
        return "its hash table lies outside the file";
    bool empty = false;
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint32_t entry = reader.Word(at + std::uint64_t{i} * 4);
        if (entry > count) return "its hash table names a text that is not there";
        empty = empty || entry == 0;
    }
    if (!empty) return "its hash table has no empty slot";
    return std::nullopt;
}

}  // namespace

bool IsReadableText(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            if ((lead < 0x20 && lead != '\n' && lead != '\r' && lead != '\t') || lead == 0x7F)
                return false;
            ++at;
            continue;
        }
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || lead > 0xF4 || at + length > text.size()) return false;
        std::uint32_t code = lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
            (code >= 0x80 && code <= 0x9F))
            return false;
        at += length;
    }
    return true;
}

std::optional<std::string> CatalogueProblem(std::string_view bytes) {
    if (bytes.size() > kMostCatalogueBytes) return "it is too large";
    if (bytes.size() < kHeaderBytes) return "it is too short";
    const Reader native(bytes, false);
    const std::uint32_t magic = native.Word(0);
    if (magic != kMagic && magic != kSwappedMagic) return "it is not a compiled catalogue";
    const Reader reader(bytes, magic == kSwappedMagic);
    const std::uint32_t major = reader.Word(4) >> 16;
    if (major > 1) return "its format is newer than this program knows";
    // Texts whose form depends on the system (<inttypes.h> formats) are never ours.
    if (major == 1 &&
        (bytes.size() < kRevisionOneHeaderBytes || reader.Word(28) != 0 || reader.Word(36) != 0))
        return "it holds texts of a form this program does not use";
    const std::uint32_t count = reader.Word(8);
    const std::uint64_t originals = reader.Word(12);
    const std::uint64_t translations = reader.Word(16);
    if (auto problem = TextTableProblem(reader, bytes, originals, count, true)) return problem;
    if (auto problem = TextTableProblem(reader, bytes, translations, count, false)) return problem;
    if (auto problem = HashTableProblem(reader, bytes, reader.Word(20), reader.Word(24), count))
        return problem;
    // The translation of the empty text, the first, is the catalogue's header.
    if (count > 0 && reader.Word(originals) == 0)
        return HeaderProblem(
            bytes.substr(reader.Word(translations + 4), reader.Word(translations)));
    return std::nullopt;
}

}  // namespace lumo
