#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>

namespace lumo {

// Writes the next count bytes of in to a new file at path with mode 0600, never through a
// symbolic link, in chunks. A short read or a failed write removes the file. Returns 0, or 7
// ("cannot access the local file") with errno the system's reason.
int WritePrivateFileFrom(std::istream& in, std::uint64_t count, const std::filesystem::path& path);

}  // namespace lumo
