#pragma once

#include <cstddef>
#include <string>

namespace lumowriter {

// The reader's fonts hold the characters of Windows-1252. Text (UTF-8) is made to fit them:
// characters outside are transliterated with ICU (typographic marks to their Windows-1252 or
// ASCII forms, ligatures split, other scripts written in Latin letters); a character that has no
// such form is written as its Unicode name in brackets, so that nothing vanishes or turns into a
// question mark. changed grows by the number of characters that were not kept as they stood.
// As TextKind::Html the text is HTML, so what a transliteration brings ("≤" becomes "<=") is
// escaped. Safe to call from several threads at once.
enum class TextKind { Plain, Html };
std::string FitReaderCharacters(const std::string& text, std::size_t& changed,
                                TextKind kind = TextKind::Plain);

// Makes ICU's tables and transliterators ready, once, before builds on several threads use them.
void PrepareReaderCharacters();

// True when the code point is one the reader's fonts hold.
bool IsReaderCharacter(char32_t code);

}  // namespace lumowriter
