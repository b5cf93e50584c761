#include "lumowriter/ReaderCharacters.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uniset.h>

#include <bitset>
#include <memory>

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
icu::Transliterator* ThreadTransliterator() {
    thread_local std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
            "Any-Latin; Latin-ASCII; [:Nonspacing Mark:] Remove; NFC", UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return transliterator.get();
}

void AppendUtf8(std::string& out, const icu::UnicodeString& text) { text.toUTF8String(out); }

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

void AppendFitted(std::string& out, const icu::UnicodeString& run, TextKind kind) {
    icu::UnicodeString latin = run;
    if (icu::Transliterator* transliterator = ThreadTransliterator())
        transliterator->transliterate(latin);
    for (int32_t at = 0; at < latin.length();) {
        const UChar32 code = latin.char32At(at);
        at += U16_LENGTH(code);
        if (kind == TextKind::Html && (code == '<' || code == '>' || code == '&' || code == '"')) {
            out += MarkupEscaped(std::string(1, static_cast<char>(code)));
        } else if (IsReaderCharacter(static_cast<char32_t>(code))) {
            AppendUtf8(out, icu::UnicodeString(code));
        } else if (!u_iscntrl(code)) {
            AppendName(out, code);
        }
    }
}

bool AllReaderCharacters(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r'))
            return false;
    }
    return true;
}

}  // namespace

bool IsReaderCharacter(char32_t code) { return code < 0x10000 && ReaderSet().test(code); }

std::string FitReaderCharacters(const std::string& text, std::size_t& changed, TextKind kind) {
    if (AllReaderCharacters(text)) return text;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString wide = icu::UnicodeString::fromUTF8(text);
    // Letters written with a separate accent become one character where Windows-1252 has it.
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString composed = nfc->normalize(wide, status);
        if (U_SUCCESS(status)) wide = std::move(composed);
    }
    std::string out;
    out.reserve(text.size());
    icu::UnicodeString run;
    for (int32_t at = 0; at < wide.length();) {
        const UChar32 code = wide.char32At(at);
        const int32_t length = U16_LENGTH(code);
        if (IsReaderCharacter(static_cast<char32_t>(code))) {
            if (!run.isEmpty()) {
                AppendFitted(out, run, kind);
                run.remove();
            }
            if (code < 0x80) {
                out += static_cast<char>(code);
            } else {
                AppendUtf8(out, wide.tempSubString(at, length));
            }
        } else {
            ++changed;
            run.append(code);
        }
        at += length;
    }
    if (!run.isEmpty()) AppendFitted(out, run, kind);
    return out;
}

}  // namespace lumowriter
