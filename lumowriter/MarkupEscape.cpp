/*
 * Escapes text for HTML or XML by replacing the four markup characters with entities and dropping
 * control bytes other than tab and line ends.
 */
#include "lumowriter/MarkupEscape.h"

namespace lumowriter {

std::string MarkupEscaped(const std::string& text) {
    std::string escaped;
    AppendMarkupEscaped(escaped, text);
    return escaped;
}

// The reserve covers only the unescaped length; each entity can grow the string further.
void AppendMarkupEscaped(std::string& escaped, std::string_view text) {
    escaped.reserve(escaped.size() + text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                // Bytes 0x80 and above pass through unchanged, so multibyte UTF-8 text stays
                // intact.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                    escaped += c;
        }
    }
}

}  // namespace lumowriter
