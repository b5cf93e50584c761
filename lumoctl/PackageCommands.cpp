// lumoctl package make: a reader software package from its parts, as the server hands it out.
#include <filesystem>
#include <iostream>
#include <memory>

#include "library/FileUtil.h"
#include "library/Translation.h"
#include "lumoctl/CommandRegistry.h"
#include "lumowriter/ReaderSoftware.h"

namespace lumoctl {

using lumo::Fill;
using lumo::Tr;
using lumo::TrN;
namespace {

// 2 to the power of 31, so no part may be larger than 2 GiB when it is read.
constexpr std::uint64_t kLargestPart = std::uint64_t(1) << 31;

struct MakeOptions {
    std::string output;
    std::string version;
    // Checked to lie between 0 and 255 below, so the uint8_t cast when parts are built loses
    // nothing.
    int typeCode = 1;
    std::vector<std::string> parts;
};

void MakePackage(const MakeOptions& options) {
    std::vector<lumowriter::SoftwarePart> parts;
    for (const std::string& given : options.parts) {
        // NAME=FILE names the part; a bare FILE is named after its file name.
        const std::size_t equals = given.find('=');
        // Only the first '=' splits: "kernel=out/k.img" gives the name "kernel" and the path
        // "out/k.img", "a=b=c" gives "a" and "b=c", and a bare "out/k.img" is named "k.img".
        const std::string path = equals == std::string::npos ? given : given.substr(equals + 1);
        const std::string name = equals == std::string::npos
                                     ? std::filesystem::path(path).filename().string()
                                     : given.substr(0, equals);
        // An empty result, whether from an unreadable file or from the size limit, fails the whole
        // command before anything is written.
        const auto bytes = lumo::ReadWholeFile(path, kLargestPart);
        if (!bytes) throw CommandFailure{Fill(Tr("cannot read the part %1"), {path})};
        parts.push_back(
            {name, lumowriter::SystemImage(*bytes, static_cast<std::uint8_t>(options.typeCode))});
    }
    std::string package, error;
    // The packer's own error text becomes the failure.
    if (!lumowriter::PackReaderSoftware(parts, options.version, package, error))
        throw CommandFailure{error};
    // The package is written in one step, so a failed write is reported instead of leaving part of
    // the output behind.
    if (!lumo::WriteFileAtomically(options.output, package))
        throw CommandFailure{Fill(Tr("cannot write %1"), {options.output})};
    // The plural form follows the number of parts given; the package size is counted in bytes of
    // the packed result.
    std::cout << Fill(TrN("%1: reader software %2, %3 part and its VERSION, %4 bytes",
                          "%1: reader software %2, %3 parts and its VERSION, %4 bytes",
                          parts.size()),
                      {options.output, options.version, std::to_string(parts.size()),
                       std::to_string(package.size())})
              << '\n';
}

void AddPackageCommands(CLI::App& app, const GlobalOptions&) {
    CLI::App& group = FindOrAddGroup(app, "package", "Reader software packages");
    auto options = std::make_shared<MakeOptions>();
    CLI::App* make = group.add_subcommand(
        "make", "Make a reader software package of its parts and the version it installs");
    make->add_option("-o,--output", options->output, "The package to write")->required();
    make->add_option("--version", options->version,
                     "The version it installs, as the reader "
                     "reports it (001.025-RM-025-R)")
        ->required();
    make->add_option("--type", options->typeCode,
                     "Type code for parts that are not system images yet")
        ->check(CLI::Range(0, 255))
        ->capture_default_str();
    make->add_option("PART", options->parts, "NAME=FILE or FILE: a part of the package")
        ->required();
    // The callback holds the shared options, which the parser fills before it runs.
    make->callback([options] { MakePackage(*options); });
}

const CommandRegistration registration(AddPackageCommands);

}  // namespace
}  // namespace lumoctl
