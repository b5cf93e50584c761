#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// A compiled catalogue (".mo") is larger than this only when it is not ours.
inline constexpr std::uint64_t kMostCatalogueBytes = 16u << 20;

// Why the bytes of a compiled catalogue must not be handed to gettext, which trusts them; nothing
// when they are sound. Sound is: the tables and every text inside the file, each text ending in
// its NUL; a hash table that gettext's search always leaves; texts in UTF-8 without control
// characters that a terminal would obey; and a plural rule that gettext evaluates without
// dividing by zero or recursing deeply.
std::optional<std::string> CatalogueProblem(std::string_view bytes);

// True when text is UTF-8 and holds no character that a terminal takes as a command (C0 and C1
// controls, DEL, NUL), line feeds, carriage returns and tabs aside.
bool IsReadableText(std::string_view text);

}  // namespace lumo
