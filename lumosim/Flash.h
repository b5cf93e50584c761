#pragma once

// The reader's flash memory: a folder of files with a fixed capacity. Names behave as on the
// reader's own file system: a name is one path component and letter case is ignored when a name
// is looked up or replaced. An index of the names and sizes answers lookups, so a flash of
// thousands of titles answers as fast as a small one; the folder is read again when it changed
// behind the flash's back (a test or a user adding files).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumosim {

class Flash {
public:
    Flash(std::filesystem::path folder, uint64_t capacity);

    const std::filesystem::path& Folder() const { return folder_; }
    uint64_t Capacity() const { return capacity_; }
    uint64_t UsedBytes() const;
    uint64_t FreeBytes() const;

    // The stored name a remote name refers to (case ignored), if there is such a file.
    std::optional<std::string> Find(const std::string& name) const;
    std::vector<std::string> ListNames() const;

    std::optional<std::vector<uint8_t>> Read(const std::string& name) const;
    uint64_t SizeOf(const std::string& name) const;  // 0 when there is no such file
    // Stores the file under the given name, replacing one whose name differs only in case.
    bool Write(const std::string& name, const std::vector<uint8_t>& bytes);
    bool Erase(const std::string& name);
    void EraseAll();

    // A remote name reduced to one safe component, or nothing when none is left.
    static std::optional<std::string> SafeName(const std::string& remoteName);

private:
    struct Stored {
        std::string name;
        uint64_t size = 0;
    };
    using Index = std::map<std::string, Stored>;  // by the name in lower case

    // The index as the folder is now.
    const Index& Current() const;
    // A change of the flash's own: the index follows it without reading the folder again.
    void Follow(const std::string& name, std::optional<uint64_t> size);

    std::filesystem::path folder_;
    uint64_t capacity_;
    mutable Index index_;
    mutable std::optional<std::filesystem::file_time_type> indexedAt_;  // the folder's time then
    mutable bool trusted_ = false;
};

}  // namespace lumosim
