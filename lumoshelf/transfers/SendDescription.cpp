/*
 * Describes a file about to be sent to the reader by its extension: fixed words for markups, fonts
 * and other data, and for an edition the title read from its package metadata.
 */
#include "transfers/SendDescription.h"

#include <array>
#include <filesystem>
#include <fstream>

#include "library/FileUtil.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "lumoextract/LumoExtract.h"
#include "lumolink/platform/PrivateTempDir.h"
#include "lxxmlparser/LXXMLParser.h"
#include "transfers/EditionFormat.h"

namespace lumo {
namespace {

constexpr int kCantAccessLocalFile = 7;
// The XML path of the title inside the extracted package file.
constexpr const char* kTitlePath = "package/metadata/dc-metadata/Title";

// Empty when the file is no package at all; "Title" when its package names no title.
std::string PackageTitle(const std::string& editionPath) {
    // A file the extractor cannot open is not a package, so the result is empty.
    CLumoExtractDLL extractor;
    if (extractor.Open(editionPath.c_str()) != 0) return {};
    std::string title = LXString(ids::kTitle);
    std::string extracted;
    const std::filesystem::path& folder = lumolink::PrivateTempDir();
    // Without a private temp folder, or when extraction or parsing fails, the default title from
    // the string table is kept.
    if (!folder.empty() && extractor.ExtractPackageFile(folder.c_str(), extracted) == 0) {
        // A longer title is cut to what fits in the buffer.
        std::array<char, 100> buffer{};
        CLXXMLParser parser;
        if (parser.m_fnLXGetXMLPath(extracted.c_str(), kTitlePath, buffer.data(), buffer.size()) ==
            0) {
            title = buffer.data();
        }
    }
    extractor.Close();
    // The extracted file is removed whether or not its title could be read.
    if (!extracted.empty()) {
        std::error_code ignored;
        std::filesystem::remove(extracted, ignored);
    }
    return title;
}

}  // namespace

int DescribeSendFile(const std::string& localPath, std::string& description) {
    // The extension is lowercased first, so "NOTE.LA" is still described as markups.
    const std::string extension = LowerExtension(localPath);
    if (extension == ".la" || extension == ".lh" || extension == ".ln") {
        description = LXString(ids::kMarkups);
        return 0;
    }
    if (extension == ".lxf") {
        description = LXString(ids::kFont);
        return 0;
    }
    if (extension != ".lx") {
        description = LXString(ids::kData);
        return 0;
    }
    std::ifstream file(localPath, std::ios::binary);
    std::array<unsigned char, kEditionHeaderSize> header{};
    file.read(reinterpret_cast<char*>(header.data()), header.size());
    // An edition too short to hold a header counts as a local file that cannot be read.
    if (static_cast<std::size_t>(file.gcount()) != header.size()) return kCantAccessLocalFile;
    file.close();
    description =
        ReadLe32(header.data()) == kReaderPackageMagic ? std::string() : PackageTitle(localPath);
    return 0;
}

}  // namespace lumo
