#pragma once

// A folder of this fuzzing process's own under the temporary directory, for readers that take
// a path and writers that replace files; removed when the process ends.

#include <stdlib.h>

#include <filesystem>
#include <string>

inline const std::string& ScratchFolder() {
    struct Folder {
        std::string path;
        Folder() {
            std::string pattern = (std::filesystem::temp_directory_path() / "lumo-fuzz-XXXXXX").string();
            if (mkdtemp(pattern.data()) != nullptr) path = pattern;
        }
        ~Folder() {
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}
