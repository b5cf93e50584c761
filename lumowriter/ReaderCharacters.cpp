#include "lumowriter/ReaderCharacters.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uniset.h>

#include <bitset>
#include <memory>
#include <string>
#include <unordered_map>

#include "lumowriter/MarkupEscape.h"

namespace lumowriter {
namespace {

// Every character Windows-1252 holds, but for the controls a page does not carry.
const std::bitset<0x10000>& ReaderSet() {
    static const std::bitset<0x10000> set = [] {
        std::bitset<0x10000> bits;
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open("windows-1252", &status);
        USet* roundTrip = uset_openEmpty();
        if (U_SUCCESS(status))
            ucnv_getUnicodeSet(converter, roundTrip, UCNV_ROUNDTRIP_SET, &status);
        if (U_SUCCESS(status)) {
            for (int32_t range = 0; range < uset_getItemCount(roundTrip); ++range) {
                UChar32 start = 0, end = 0;
                UErrorCode itemStatus = U_ZERO_ERROR;
                if (uset_getItem(roundTrip, range, &start, &end, nullptr, 0, &itemStatus) != 0)
                    continue;
                for (UChar32 code = start; code <= end && code < 0x10000; ++code)
                    if (!u_iscntrl(code) || code == '\t' || code == '\n' || code == '\r')
                        bits.set(static_cast<std::size_t>(code));
            }
        }
        uset_close(roundTrip);
        if (converter) ucnv_close(converter);
        // Without the converter's table, plain ASCII is still safe.
        if (bits.none())
            for (char32_t code = 0x20; code < 0x7F; ++code) bits.set(code);
        return bits;
    }();
    return set;
}

// One transliterator per thread: ICU's are not to be shared while they work.
// Marks that books use often and ICU leaves alone (the back arrow of every footnote, arrows,
// stars, comparison signs; quoted, as ICU's rules take some arrows for operators) get plain
// forms first; then other scripts become Latin letters and
// what is left of Latin becomes ASCII.
constexpr const char16_t* kFittingRules =
    u"'\u21A9' > '<-'; '\u21AA' > '->'; '\u2190' > '<-'; '\u2192' > '->'; '\u2191' > '^'; "
    u"'\u2193' > 'v'; '\u21D0' > '<='; '\u21D2' > '=>'; '\u2194' > '<->'; '\u2605' > '*'; "
    u"'\u2606' > '*'; '\u2042' > '***'; '\u2713' > 'v'; '\u2714' > 'v'; '\u2717' > 'x'; "
    u"'\u2264' > '<='; '\u2265' > '>='; '\u2260' > '!='; '\u2248' > '~'; '\u221E' > 'oo'; "
    u"::Any-Latin; ::Latin-ASCII; ::[:Nonspacing Mark:] Remove; ::NFC;";

icu::Transliterator* ThreadTransliterator() {
    thread_local std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where;
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createFromRules(
            "ReaderFit", icu::UnicodeString(kFittingRules), UTRANS_FORWARD, where, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return transliterator.get();
}

// A character nothing maps: its Unicode name, so the reader still learns what stood there.
void AppendName(std::string& out, UChar32 code) {
    char name[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_charName(code, U_UNICODE_CHAR_NAME, name, sizeof name, &status);
    if (U_FAILURE(status) || length <= 0) {
        out += "[?]";
        return;
    }
    out += '[';
    for (int32_t i = 0; i < length; ++i)
        out += static_cast<char>(name[i] >= 'A' && name[i] <= 'Z' ? name[i] - 'A' + 'a' : name[i]);
    out += ']';
}

// The fitted form of a run of characters the fonts do not hold; ICU's transliteration is slow, and
// a book repeats its names and words, so each thread keeps what it made.
struct Fitted {
    std::string text;
    bool composed = false;  // the run's accents composed with their letters, and nothing changed
};

const Fitted& FittedRun(const icu::UnicodeString& run) {
    constexpr std::size_t kMostRemembered = 8192;
    thread_local std::unordered_map<std::u16string, Fitted> remembered;
    std::u16string key(run.getBuffer(), static_cast<std::size_t>(run.length()));
    const auto known = remembered.find(key);
    if (known != remembered.end()) return known->second;
    if (remembered.size() >= kMostRemembered) remembered.clear();

    icu::UnicodeString latin = run;
    UErrorCode status = U_ZERO_ERROR;
    // Letters written with a separate accent become one character where Windows-1252 has it.
    if (const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status); U_SUCCESS(status)) {
        icu::UnicodeString composed = nfc->normalize(latin, status);
        if (U_SUCCESS(status)) latin = std::move(composed);
    }
    const bool composedFits = [&] {
        for (int32_t at = 0; at < latin.length();) {
            const UChar32 code = latin.char32At(at);
            if (!IsReaderCharacter(static_cast<char32_t>(code))) return false;
            at += U16_LENGTH(code);
        }
        return true;
    }();
    if (!composedFits)
        if (icu::Transliterator* transliterator = ThreadTransliterator())
            transliterator->transliterate(latin);
    Fitted fitted;
    fitted.composed = composedFits;
    for (int32_t at = 0; at < latin.length();) {
        const UChar32 code = latin.char32At(at);
        at += U16_LENGTH(code);
        if (IsReaderCharacter(static_cast<char32_t>(code))) {
            icu::UnicodeString(code).toUTF8String(fitted.text);
        } else if (!u_iscntrl(code)) {
            AppendName(fitted.text, code);
        }
    }
    return remembered.emplace(std::move(key), std::move(fitted)).first->second;
}

bool AllReaderCharacters(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r'))
            return false;
    }
    return true;
}

// The next character of UTF-8 text and its length; an invalid byte is U+FFFD, one byte long.
char32_t NextCharacter(const std::string& text, std::size_t at, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    length = 1;
    if (lead < 0x80) return lead;
    length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (lead < 0xC2 || lead > 0xF4 || at + length > text.size()) {
        length = 1;
        return 0xFFFD;
    }
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            length = 1;
            return 0xFFFD;
        }
        code = (code << 6) | (next & 0x3F);
    }
    return code;
}

bool IsMarkup(char c) { return c == '<' || c == '>' || c == '&' || c == '"'; }

}  // namespace

void PrepareReaderCharacters() {
    ReaderSet();
    UErrorCode status = U_ZERO_ERROR;
    icu::Normalizer2::getNFCInstance(status);
    ThreadTransliterator();
}

bool IsReaderCharacter(char32_t code) { return code < 0x10000 && ReaderSet().test(code); }

std::string FitReaderCharacters(const std::string& text, std::size_t& changed, TextKind kind) {
    if (AllReaderCharacters(text)) return text;
    std::string out;
    out.reserve(text.size());
    icu::UnicodeString run;
    std::size_t runStart = 0;    // where the run's text begins in out
    std::size_t runChanged = 0;  // the run's characters that the fonts do not hold
    std::size_t lastStart = 0;   // where the last character kept as it stood begins in out
    auto endRun = [&] {
        if (run.isEmpty()) return;
        const Fitted& fitted = FittedRun(run);
        if (!fitted.composed) changed += runChanged;
        out.resize(runStart);
        for (const char c : fitted.text) {
            if (kind == TextKind::Html && IsMarkup(c))
                out += MarkupEscaped(std::string(1, c));
            else
                out += c;
        }
        run.remove();
        runChanged = 0;
    };
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        const char32_t code = NextCharacter(text, at, length);
        if (IsReaderCharacter(code)) {
            endRun();
            lastStart = out.size();
            out.append(text, at, length);
        } else {
            if (run.isEmpty()) {
                runStart = out.size();
                // An accent on its own takes the letter before it along: they may compose into
                // a letter the fonts hold.
                if (u_getCombiningClass(static_cast<UChar32>(code)) > 0 && lastStart < out.size()) {
                    std::size_t baseLength = 1;
                    run.append(static_cast<UChar32>(NextCharacter(out, lastStart, baseLength)));
                    runStart = lastStart;
                }
            }
            run.append(static_cast<UChar32>(code));
            ++runChanged;
        }
        at += length;
    }
    endRun();
    return out;
}

}  // namespace lumowriter
