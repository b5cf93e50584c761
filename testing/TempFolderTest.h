#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "testing/TempFolder.h"

namespace lumotest {

// A test with a private folder of its own; dir is the folder's path.
class TempFolderTest : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::string& name, std::string_view bytes) const {
        return folder.Write(name, bytes);
    }

    TempFolder folder;
    const std::filesystem::path dir = folder.Path();
};

}  // namespace lumotest
