#pragma once

// The leftovers of writes that never ended (the process killed, or the power cut, while it
// wrote), removed when the library opens for writing. A temporary file that its writer still
// holds is never one of them.

#include <string>
#include <string_view>

// Beside the library file: the temporary files of its saves, ".NAME.XXXXXX", and of its list of
// pending file changes, ".NAME.pending.XXXXXX".
void RemoveLeftoversOfSaves(const std::string& libraryPath);
// In a folder of the book folder: copies of editions and markups that were never placed
// (".NAME.XXXXXX") and files the link was receiving (".NAME.partXXXXXX"), where NAME is an
// edition's or a markup's.
void RemoveLeftoversInBookFolder(const std::string& folder);
// Beside the settings file (the file it leads to, when it is a symbolic link): the temporary
// files of its writes.
void RemoveLeftoversOfSettings(const std::string& settingsPath);

// True when name is a temporary file of a write of target (a file name): ".TARGET.XXXXXX", or
// ".TARGET.partXXXXXX" for the link's.
bool IsTemporaryNameOf(std::string_view name, std::string_view target);
