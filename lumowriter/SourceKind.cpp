/*
 * Decides whether fetched bytes can become an edition, and as which kind and in which text
 * encoding. TellSourceKind works in a fixed order: known binary signatures, ZIP containers (EPUB,
 * or refused office formats), the declared content type, then the encoding. It then decodes the
 * first 4096 bytes with DecodeText to be sure they are text. The kind comes from the type or file
 * name, else from the XML root or an HTML sniff. A refusal comes back as a reason for the user.
 */
#include "lumowriter/SourceKind.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace lumowriter {

using namespace std::string_view_literals;

const char* const kConvertibleSources =
    "Only web pages (HTML or XHTML), plain text and EPUB books can be made into editions.";

namespace {

// Matches when bytes holds exactly these bytes at offset at; what is worded to follow "It is ".
struct Signature {
    std::size_t at;
    std::string_view bytes;
    const char* what;
};

// Formats that are no document of ours, by the bytes they start with.
const Signature kSignatures[] = {
    {0, "%PDF-"sv, "a PDF document"},
    {0, "%!PS"sv, "a PostScript document"},
    {0, "{\\rtf"sv, "an RTF document"},
    {0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "an older Microsoft Office document"},
    {0, "AT&TFORM"sv, "a DjVu document"},
    {60, "BOOKMOBI"sv, "a Kindle (MOBI) book"},
    {0, "\x89PNG"sv, "a PNG image"},
    {0, "\xFF\xD8\xFF"sv, "a JPEG image"},
    {0, "GIF8"sv, "a GIF image"},
    {0, "II*\0"sv, "a TIFF image"},
    {0, "MM\0*"sv, "a TIFF image"},
    {8, "WEBP"sv, "a WebP image"},
    {0,
     "\x7F"
     "ELF"sv,
     "a program"},
    {0, "#!"sv, "a script"},
    {0, "\x1F\x8B"sv, "a gzip archive"},
    {0, "BZh"sv, "a bzip2 archive"},
    {0,
     "\xFD"
     "7zXZ"sv,
     "an xz archive"},
    {0, "7z\xBC\xAF\x27\x1C"sv, "a 7-Zip archive"},
    {0, "Rar!"sv, "a RAR archive"},
    {257, "ustar"sv, "a tar archive"},
    {0, "ID3"sv, "an MP3 recording"},
    {0, "OggS"sv, "an Ogg recording"},
    {0, "fLaC"sv, "a FLAC recording"},
    {4, "ftyp"sv, "a video or sound file"},
    {0, "\xB0\x0C\xB0\x0C"sv, "already an edition; add it to the library as it is"},
    {0, "\xB0\x0C\xC0\xDE"sv, "reader software"},
    {0, "\xDE\xC0\x00\xA0"sv, "reader software"},
};

// Bounds are checked first, so input shorter than at plus the pattern just does not match and
// substr cannot throw.
bool At(std::string_view bytes, std::size_t at, std::string_view what) {
    return bytes.size() >= at + what.size() && bytes.substr(at, what.size()) == what;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Only reason is set; Refuse("a ZIP archive") gives "It is a ZIP archive. Only web pages ...".
SourceKind Refuse(const std::string& what) {
    SourceKind kind;
    kind.reason = "It is " + what + ". " + kConvertibleSources;
    return kind;
}

// The entry names a zip holds, told from the bytes without reading it.
bool ZipNames(std::string_view bytes, std::string_view name) {
    // The name counts wherever it occurs in the bytes, in any entry header or elsewhere.
    return bytes.find(name) != std::string_view::npos;
}

SourceKind TellZip(std::string_view bytes, const std::string& contentType,
                   const std::string& name) {
    // A ZIP local header has 30 bytes before the first entry's name, so an uncompressed first
    // entry named "mimetype" has its contents at 30 + 8 = 38. That, a container.xml entry, the
    // EPUB media type or an .epub name each make it an EPUB.
    const bool epubMimetype = At(bytes, 30, "mimetype") && At(bytes, 38, "application/epub+zip");
    if (epubMimetype || ZipNames(bytes, "META-INF/container.xml") ||
        contentType == "application/epub+zip" || EndsWith(name, ".epub")) {
        SourceKind kind;
        kind.kind = SourceKind::Epub;
        return kind;
    }
    // OpenDocument files put their media type at the same offset 38; the Office folder names are
    // tested after it, in this order.
    if (At(bytes, 38, "application/vnd.oasis.opendocument")) return Refuse("an OpenDocument file");
    if (ZipNames(bytes, "word/")) return Refuse("a Word document");
    if (ZipNames(bytes, "xl/")) return Refuse("an Excel workbook");
    if (ZipNames(bytes, "ppt/")) return Refuse("a PowerPoint presentation");
    return Refuse("a ZIP archive");
}

// The value of "charset=" in a Content-Type or a <meta>, lower case; empty when none.
std::string CharsetIn(std::string_view text) {
    // The first "charset=" wins, opening quotes are skipped and the value runs over letters,
    // digits and - _ . : only: "text/html; charset=\"UTF-8\"" gives "utf-8". "charset =" with a
    // space is not found.
    const std::string lower = Lower(text);
    const std::size_t at = lower.find("charset=");
    if (at == std::string::npos) return {};
    std::size_t start = at + 8;
    while (start < lower.size() && (lower[start] == '"' || lower[start] == '\'')) ++start;
    std::size_t end = start;
    while (end < lower.size() &&
           (std::isalnum(static_cast<unsigned char>(lower[end])) || lower[end] == '-' ||
            lower[end] == '_' || lower[end] == '.' || lower[end] == ':'))
        ++end;
    return lower.substr(start, end - start);
}

// The encoding an XML declaration names, lower case; empty when none.
std::string XmlDeclaredEncoding(std::string_view bytes) {
    // Only a declaration at the very first byte counts, and without "?>" the whole input is
    // searched. The value between matching quotes is taken: encoding='ISO-8859-1' gives
    // "iso-8859-1".
    if (!At(bytes, 0, "<?xml")) return {};
    const std::string declaration = Lower(bytes.substr(0, bytes.find("?>")));
    const std::size_t at = declaration.find("encoding");
    if (at == std::string::npos) return {};
    const std::size_t open = declaration.find_first_of("\"'", at);
    if (open == std::string::npos) return {};
    const std::size_t close = declaration.find(declaration[open], open + 1);
    if (close == std::string::npos) return {};
    return declaration.substr(open + 1, close - open - 1);
}

std::string ByteOrderMark(std::string_view bytes) {
    // UTF-32LE is tested before UTF-16LE because its mark starts with the same two bytes; the
    // explicit lengths keep the NUL bytes in the patterns.
    if (At(bytes, 0, "\xEF\xBB\xBF")) return "utf-8";
    if (At(bytes, 0, std::string_view("\xFF\xFE\0\0", 4))) return "utf-32le";
    if (At(bytes, 0, std::string_view("\0\0\xFE\xFF", 4))) return "utf-32be";
    if (At(bytes, 0, "\xFF\xFE")) return "utf-16le";
    if (At(bytes, 0, "\xFE\xFF")) return "utf-16be";
    return {};
}

// As browsers tell a page without a content type: a tag they know at its start.
bool LooksLikeHtml(const std::string& start) {
    // Leading whitespace is skipped and only the next 64 characters are looked at. A tag matches
    // when '>', whitespace or the end of that text follows it: "<p>" and "<a href" match, "<pre>"
    // and "<abbr>" do not; "<!--" needs nothing after it.
    std::size_t at = 0;
    while (at < start.size() && std::isspace(static_cast<unsigned char>(start[at]))) ++at;
    const std::string lower = Lower(std::string_view(start).substr(at, 64));
    for (const char* tag :
         {"<!doctype html", "<html", "<head", "<script", "<iframe", "<h1", "<div", "<font",
          "<table", "<a", "<style", "<title", "<b", "<body", "<br", "<p", "<!--"}) {
        const std::string_view opening(tag);
        if (lower.compare(0, opening.size(), opening) != 0) continue;
        if (opening == "<!--") return true;
        const char after = lower.size() > opening.size() ? lower[opening.size()] : ' ';
        if (after == '>' || std::isspace(static_cast<unsigned char>(after))) return true;
    }
    return false;
}

// The first element's name of an XML document, lower case.
std::string XmlRootName(const std::string& text) {
    // "<?" and "<!" constructs are skipped to their next '>'. The name runs to whitespace, '>' or
    // '/', and a namespace prefix is dropped: "<xhtml:HTML>" gives "html". The result is empty
    // when no element start is found.
    std::size_t at = 0;
    for (;;) {
        at = text.find('<', at);
        if (at == std::string::npos || at + 1 >= text.size()) return {};
        const char next = text[at + 1];
        if (next != '?' && next != '!') break;
        at = text.find('>', at);
        if (at == std::string::npos) return {};
    }
    std::size_t end = at + 1;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
           text[end] != '>' && text[end] != '/')
        ++end;
    std::string name = Lower(std::string_view(text).substr(at + 1, end - at - 1));
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

bool KnownEncoding(const std::string& encoding) {
    // Opens a converter only to learn whether ICU knows the name or an alias of it.
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(encoding.c_str(), &status);
    if (converter) ucnv_close(converter);
    return U_SUCCESS(status);
}

// Tab, line feed, carriage return and form feed are allowed; any other byte below 0x20, NUL
// included, or DEL marks binary data.
bool HoldsBinaryControls(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f')
            return true;
        if (byte == 0x7F) return true;
    }
    return false;
}

}  // namespace

// Continuation bytes, C0, C1 and F5 upward are refused as leads, as are overlong forms, surrogates
// and values past 0x10FFFF. E0 80 80 decodes to 0, below 0x800, and fails; a sequence cut at the
// end fails too.
bool IsValidUtf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        std::size_t length = 0;
        char32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (at + length > bytes.size()) return false;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(bytes[at + i]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        at += length;
    }
    return true;
}

bool DecodeText(std::string_view bytes, const std::string& encoding, std::string& text,
                std::string& problem) {
    const std::string lower = Lower(encoding);
    // An empty name is taken as UTF-8; one leading UTF-8 byte order mark is dropped and the rest
    // goes to IsValidUtf8 rather than to ICU.
    if (lower.empty() || lower == "utf-8" || lower == "utf8") {
        const std::string_view body = At(bytes, 0, "\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
        if (!IsValidUtf8(body)) {
            problem = "It is not valid UTF-8 text.";
            return false;
        }
        text.assign(body);
    } else {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UConverter, void (*)(UConverter*)> converter(
            ucnv_open(encoding.c_str(), &status), ucnv_close);
        if (U_FAILURE(status)) {
            problem =
                "It is written in the text encoding \"" + encoding + "\", which is not known.";
            return false;
        }
        // With the stop callback, an illegal or unmappable byte sequence fails the conversion
        // instead of becoming a substitute character.
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                            &status);
        const icu::UnicodeString wide(bytes.data(), static_cast<int32_t>(bytes.size()),
                                      converter.get(), status);
        if (U_FAILURE(status)) {
            problem = "It is not valid text in the encoding \"" + encoding + "\".";
            return false;
        }
        text.clear();
        wide.toUTF8String(text);
        // A byte order mark that the converter passes through comes out as U+FEFF, three bytes in
        // UTF-8, and is dropped.
        if (!text.empty() && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    }
    // Applied to the decoded text on both paths, so zero bytes inside UTF-16 do not count, while a
    // decoded NUL does.
    if (HoldsBinaryControls(text)) {
        problem = "It holds control characters that no text holds: it is no document.";
        return false;
    }
    return true;
}

SourceKind TellSourceKind(std::string_view bytes, const std::string& contentType,
                          const std::string& name) {
    // The media type alone, in lower case: "Text/HTML; charset=utf-8" gives "text/html". The full
    // contentType is kept for its charset.
    const std::string type = Lower(contentType.substr(0, contentType.find(';')));
    const std::string lowerName = Lower(name);
    // Signatures come before the content type, so a PNG served as text/html is still refused as a
    // PNG image; the first match in table order wins.
    for (const Signature& signature : kSignatures)
        if (At(bytes, signature.at, signature.bytes)) return Refuse(signature.what);
    // "MZ" alone could start a text, so a NUL is also required in the first 64 bytes.
    if (At(bytes, 0, "MZ") && bytes.substr(0, 64).find('\0') != std::string_view::npos)
        return Refuse("a Windows program");
    if (At(bytes, 0, "PK\x03\x04") || At(bytes, 0, "PK\x05\x06"))
        return TellZip(bytes, type, lowerName);
    if (type == "application/epub+zip" || EndsWith(lowerName, ".epub")) {
        SourceKind kind;
        kind.reason =
            "It is named as an EPUB book, but it is not one: an EPUB book is a ZIP "
            "archive, and these bytes are not.";
        return kind;
    }

    SourceKind kind;
    const bool typed = !type.empty() && type != "application/octet-stream";
    const bool textType =
        type.rfind("text/", 0) == 0 || type == "application/xhtml+xml" || type == "application/xml";
    if (typed && !textType) return Refuse("of the type \"" + type + "\"");

    // The first source naming an encoding wins: byte order mark, Content-Type charset, XML
    // declaration, a charset in the first 1024 bytes, and last the whole input's UTF-8 validity,
    // else Windows-1252.
    kind.encoding = ByteOrderMark(bytes);
    if (kind.encoding.empty()) kind.encoding = CharsetIn(contentType);
    if (kind.encoding.empty()) kind.encoding = XmlDeclaredEncoding(bytes);
    if (kind.encoding.empty()) kind.encoding = CharsetIn(bytes.substr(0, 1024));
    if (kind.encoding.empty()) kind.encoding = IsValidUtf8(bytes) ? "utf-8" : "windows-1252";
    if (!KnownEncoding(kind.encoding)) {
        kind.reason = "It is written in the text encoding \"" + kind.encoding +
                      "\", which is not known. " + kConvertibleSources;
        return kind;
    }

    // Told on the start of the text, so that a page in UTF-16 is told as well.
    std::string start, problem;
    const std::string_view head = bytes.substr(0, 4096);
    if (!DecodeText(head, kind.encoding, start, problem)) {
        // The cut may split a character; the start still shows whether this is text.
        std::string shorter;
        // The retry needs the raw head free of control bytes and a decode without its last 8 bytes
        // to succeed; otherwise the data is refused as binary.
        if (HoldsBinaryControls(head) ||
            !DecodeText(head.substr(0, head.size() > 8 ? head.size() - 8 : 0), kind.encoding,
                        shorter, problem))
            return Refuse(
                "no text document: its bytes are binary data of a kind that is not known");
        start = shorter;
    }
    // A declared type or file name decides before the content does: application/xhtml+xml or
    // .xhtml give Xhtml; text/html, .htm and .html give Html.
    if (type == "text/html" || type == "application/xhtml+xml" || EndsWith(lowerName, ".htm") ||
        EndsWith(lowerName, ".html") || EndsWith(lowerName, ".xhtml")) {
        kind.kind = type == "application/xhtml+xml" || EndsWith(lowerName, ".xhtml")
                        ? SourceKind::Xhtml
                        : SourceKind::Html;
        return kind;
    }
    if (type == "text/plain" || EndsWith(lowerName, ".txt") || EndsWith(lowerName, ".text")) {
        kind.kind = SourceKind::Text;
        return kind;
    }
    // An XML start whose root is html is XHTML; any other XML root is refused by name, with its
    // own wording for FB2 and SVG.
    if (start.find("<?xml") == 0 ||
        (start.size() > 3 && start.compare(0, 3, "\xEF\xBB\xBF") == 0)) {
        const std::string root = XmlRootName(start);
        if (root == "html") {
            kind.kind = SourceKind::Xhtml;
            return kind;
        }
        if (start.find("<?xml") != std::string::npos) {
            if (root == "fictionbook") return Refuse("a FictionBook (FB2) book");
            if (root == "svg") return Refuse("an SVG drawing");
            return Refuse("an XML document of another kind (<" + root + ">), not a web page");
        }
    }
    // Otherwise the HTML sniff decides, and whatever it does not recognise is plain text.
    kind.kind = LooksLikeHtml(start) ? SourceKind::Html : SourceKind::Text;
    return kind;
}

}  // namespace lumowriter
