#pragma once

#include <string>
#include <string_view>

namespace lumowriter {

// What a source is, told by its bytes, with the server's content type and the file's name as
// hints where the bytes leave a choice.
struct SourceKind {
    enum Kind { Html, Xhtml, Text, Epub, Refused } kind = Refused;
    // Html, Xhtml and Text: the encoding the text is in, as ICU names it.
    std::string encoding;
    // Refused: what the source is and what can be converted, as sentences.
    std::string reason;
};

// What can be made into an edition, said when something else is refused.
extern const char* const kConvertibleSources;

// contentType: the server's Content-Type, empty for local files; name: the last part of the
// source's path.
SourceKind TellSourceKind(std::string_view bytes, const std::string& contentType,
                          const std::string& name);

// The text as UTF-8. Nothing, with the reason, when the bytes are not valid in the encoding or
// hold control characters no text has.
bool DecodeText(std::string_view bytes, const std::string& encoding, std::string& text,
                std::string& problem);

bool IsValidUtf8(std::string_view bytes);

}  // namespace lumowriter
