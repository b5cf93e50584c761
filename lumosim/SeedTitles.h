#pragma once

// Titles that no library sent: the editions of a folder laid out as a book directory (editions
// at its top and in one folder per owner), copied into the flash with the markup files beside
// them, as if the reader had been filled from another computer.

#include <cstddef>
#include <filesystem>

namespace lumosim {

class Flash;

struct SeedCount {
    std::size_t editions = 0;
    std::size_t markups = 0;
};

// Copies every ".lx", ".la", ".lh" and ".ln" file of folder and of its sub-folders (one level)
// into the flash under its own name; a name met twice keeps the first. Throws when the folder
// cannot be read or the flash cannot take a file.
SeedCount SeedTitles(Flash& flash, const std::filesystem::path& folder);

}  // namespace lumosim
