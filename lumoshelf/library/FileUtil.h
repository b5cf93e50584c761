#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "library/DurableWrite.h"

namespace lumo {

// Reads a regular file whole; nothing when it cannot be opened, is larger than maxBytes, or
// cannot be read to its end.
std::optional<std::string> ReadWholeFile(const std::string& path,
                                         std::uint64_t maxBytes = UINT64_C(1) << 32);

// True when a and b name the same file: equivalent when both exist, otherwise equal as
// lexically normal absolute paths (letter case counts).
bool SamePath(const std::string& a, const std::string& b);

// True only when nothing is at path; a path that cannot be examined (no search permission, a
// loop of links) is not missing.
bool IsSurelyMissing(const std::string& path);

// True when the folder that holds path lets this process remove a file from it.
bool CanRemoveFile(const std::string& path);

// Removes this user's regular files in folder whose names begin with a dot, that isLeftover takes
// for the leftovers of writes that never ended, and that no writer holds (IsHeldByAWriter).
void RemoveLeftovers(const std::string& folder,
                     const std::function<bool(std::string_view name)>& isLeftover);

// True when path is a regular file (not followed through a symbolic link).
bool IsRegularFileNoFollow(const std::string& path);

// The extension from the last dot of the file name, in lower case ("" when there is none).
std::string LowerExtension(const std::string& path);

// The file name without directory and extension; both '/' and '\\' count as separators.
std::string BareFileName(const std::string& path);

// The last name part of a path that may come from Windows-made data.
std::string LastNamePart(const std::string& path);

// The text cut to at most most bytes, at the start of a UTF-8 character.
std::string_view CutAtCharacter(std::string_view text, std::size_t most);

std::string ToLower(std::string_view text);
std::string ToLower(std::string&& text);
bool EqualsNoCase(std::string_view a, std::string_view b);
// True when needle occurs in haystack, ASCII letter case ignored.
bool ContainsNoCase(std::string_view haystack, std::string_view needle);

}  // namespace lumo
