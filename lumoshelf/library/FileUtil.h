#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace lumo {

// Writes bytes to a temporary file in the target's folder, flushes it to disk, renames it over
// the target and flushes the folder, so that readers see either the old file or the whole new
// one, and a power cut cannot bring the old one back. On failure the old file is untouched and
// error holds the system's reason.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::error_code& error);
bool WriteFileAtomically(const std::string& path, std::string_view bytes);
// The same for a file that must be new: when anything is at path already (a file, a link, a
// folder), it stays as it is and error is EEXIST.
bool WriteNewFileAtomically(const std::string& path, std::string_view bytes,
                            std::error_code& error);

// Writes every byte to an open file; false on the first failed write.
bool WriteAll(int fd, std::string_view bytes);

// Copies the regular file at from to a new file at to (nothing may be there), flushed to disk
// with from's permissions and time of change, then reads both back and compares them. On failure
// nothing is left at to and error holds the reason (EIO for a copy that differs).
bool CopyFileVerified(const std::string& from, const std::string& to, std::error_code& error);

// Flushes a file's bytes, or the names in a folder, to disk.
bool FlushToDisk(const std::string& path);
// Flushes the folder that holds path, so that a rename or a new name in it lasts.
bool FlushFolderOf(const std::string& path);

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

// Removes this user's regular files in folder whose names are prefix and six more characters
// (the temporary files of WriteFileAtomically) and that were last changed longer ago than age.
void RemoveOldLeftovers(const std::string& folder, const std::string& prefix,
                        std::chrono::seconds age);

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
