// The description a send job shows for an edition, on any bytes as the edition: its package is
// unpacked and its title read.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "lumolink/platform/PrivateTempDir.h"
#include "transfers/SendDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& folder = lumolink::PrivateTempDir();
    if (folder.empty()) return 0;
    const std::filesystem::path input = folder / "edition.lx";
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::string description;
    lumo::DescribeSendFile(input.string(), description);
    std::error_code ignored;
    std::filesystem::remove(input, ignored);
    return 0;
}
