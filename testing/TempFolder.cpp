/*
 * Makes a uniquely named folder under the system temporary directory and removes it, with its
 * contents, when the object is destroyed. Writes go through WriteFile, which makes the parent
 * folders first. The reads return a whole file as text or as bytes.
 */
#include "testing/TempFolder.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lumotest {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place with a unique suffix and creates the folder with mode
    // 0700; a failure throws, so no test runs without its folder.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Errors are ignored, so a folder that is already gone never makes the destructor throw.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Write(std::string_view name, std::string_view bytes) const {
    const std::string path = *this / name;
    WriteFile(path, bytes);
    return path;
}

std::string TempFolder::Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
    const std::string path = *this / name;
    WriteFile(path, bytes);
    return path;
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ignored;
    // Errors in making the parents are ignored; a file that then cannot be opened gets nothing
    // written.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty result, because the stream is already at its
    // end.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace lumotest
