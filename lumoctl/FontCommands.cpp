// lumoctl font: converts TrueType fonts into reader fonts, names them, and shows LXF files as text.
#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "glyphbake/LxfFile.h"
#include "glyphbake/glyphbake.h"
#include "library/Translation.h"
#include "lumoctl/CommandRegistry.h"

namespace lumoctl {

using lumo::Fill;
using lumo::Tr;
using lumo::TrN;
namespace {

// The highest character code that --sample and --char accept; codes run from 0 to 511.
constexpr int kLastCode = 511;

// Arguments of "font convert". extraRows defaults to 2, and sampleChar defaults to code 0.
struct ConvertArguments {
    std::string ttfPath;
    int pointSize = 0;
    std::string outPath;
    int extraRows = 2;
    int sampleChar = 0;
    bool report = false;
    bool fixedWidth = false;
};

struct ShowArguments {
    std::string lxfPath;
    std::vector<std::string> codes;
};

// Results of the converter become exit codes; anything that does not fit in one is 1.
int ExitCodeFor(int result) { return result > 0 && result < 256 ? result : 1; }

// errno is cleared first so that a nonzero errno after a failure can be put down to this
// conversion.
void RunConvert(const ConvertArguments& args) {
    errno = 0;
    const int result =
        FC_TTFtoLXF(args.ttfPath.c_str(), args.pointSize, args.extraRows, args.outPath.c_str(),
                    args.sampleChar, args.report ? 1 : 0, args.fixedWidth ? 1 : 0);
    // Only result 1 with errno set carries the system's reason. Every failure exits through
    // ExitCodeFor: result 3 exits with 3, and result 300 or -2 exits with 1.
    if (result != 0) {
        // A file that could not be read or written leaves its reason.
        const std::string reason = std::strerror(errno);
        throw CommandFailure{
            result == 1 && errno != 0
                ? Fill(Tr("could not convert %1 to %2 (result %3): %4"),
                       {args.ttfPath, args.outPath, std::to_string(result), reason})
                : Fill(Tr("could not convert %1 to %2 (result %3)"),
                       {args.ttfPath, args.outPath, std::to_string(result)}),
            ExitCodeFor(result)};
    }
}

// The buffer is zero-filled, so name[0] stays '\0' unless the call writes a name; the size passed
// leaves room for a 256-character name and its terminator.
void RunName(const std::string& ttfPath) {
    std::array<char, 257> name{};
    const int result = FC_GetFaceName(ttfPath.c_str(), name.data(), static_cast<int>(name.size()));
    // A name that was written is printed even when the result then makes the command fail.
    if (name[0] != '\0') std::cout << name.data() << '\n';
    // Result 1 with a name means the face was read but has no Unicode character map, which gives
    // exit code 1 as the "name" help promises. Any other nonzero result, or 1 with no name, falls
    // to the generic message.
    if (result == 1 && name[0] != '\0') {
        throw CommandFailure{Fill(Tr("%1 has no Unicode character map"), {ttfPath}), 1};
    }
    if (result != 0) {
        throw CommandFailure{Fill(Tr("could not read the face name of %1"), {ttfPath}),
                             ExitCodeFor(result)};
    }
}

// A code is a number (decimal, or hexadecimal with 0x) or a single character standing for itself.
int ParseCode(const std::string& text) {
    // Only a single non-digit character stands for its own byte value: "A" is 65, while "7" is
    // parsed as the number 7. The unsigned char cast keeps bytes above 127 positive.
    if (text.size() == 1 && (text[0] < '0' || text[0] > '9')) {
        return static_cast<unsigned char>(text[0]);
    }
    std::size_t used = 0;
    int code = -1;
    try {
        // Base 0 accepts the 0x prefix and also reads a leading 0 as octal, so "0x41" is 65 and
        // "010" is 8.
        code = std::stoi(text, &used, 0);
    } catch (const std::exception&) {
        // stoi throws on text that is not a number or does not fit in an int; setting used to 0
        // sends both cases to the range check below.
        used = 0;
    }
    // Trailing characters ("65x"), negative codes and codes above 511 are all refused with exit
    // code 2.
    if (used != text.size() || code < 0 || code > kLastCode) {
        throw CommandFailure{Fill(Tr("not a character code from 0 to 511: %1"), {text}), 2};
    }
    return code;
}

void PrintHeader(const glyphbake::LxfHeader& header) {
    const auto number = [](auto value) { return std::to_string(value); };
    std::cout << Fill(Tr("name: %1"), {header.NameText()}) << '\n'
              << Fill(Tr("point size: %1"), {number(header.pointSize)}) << '\n'
              << Fill(Tr("cell: %1 x %2 pixels (%3 extra rows), %4 bytes per character"),
                      {number(header.cellWidth), number(header.rows), number(header.extraRows),
                       number(header.glyphBitmapSize)})
              << '\n'
              << Fill(Tr("characters: %1 to %2"),
                      {number(header.firstChar), number(header.lastChar)})
              << '\n'
              << Fill(Tr("descent: %1"), {number(header.descent)}) << '\n';
}

// The heading with the width is printed even for a code the font does not hold.
void DrawCell(const glyphbake::LxfFont& font, int code) {
    std::cout << '\n'
              << Fill(Tr("char %1  width %2"),
                      {std::to_string(code), std::to_string(int{font.Width(code)})})
              << '\n';
    if (!font.Holds(code)) {
        std::cout << Tr("(not in this font)") << '\n';
        return;
    }
    // Draws one line per row of the cell, cellWidth characters wide, with '*' for ink and '.' for
    // blank.
    for (int row = 0; row < font.Header().rows; ++row) {
        std::string line;
        for (int x = 0; x < font.Header().cellWidth; ++x) {
            line.push_back(font.Ink(code, x, row) ? '*' : '.');
        }
        std::cout << line << '\n';
    }
}

// Every code is parsed before the file is read, so a bad --char fails without opening the file. A
// file that cannot be read fails with exit code 1 and the reader's error text.
void RunShow(const ShowArguments& args) {
    std::vector<int> codes;
    for (const std::string& text : args.codes) codes.push_back(ParseCode(text));
    std::string error;
    const std::optional<glyphbake::LxfFont> font =
        glyphbake::LxfFont::ReadFile(args.lxfPath, error);
    if (!font) throw CommandFailure{Fill(Tr("%1: %2"), {args.lxfPath, error}), 1};
    PrintHeader(font->Header());
    for (int code : codes) DrawCell(*font, code);
}

// Each subcommand's arguments live in a shared pointer captured by its callback, so the storage
// bound by CLI11 outlives this function.
void AddFontCommands(CLI::App& app, const GlobalOptions&) {
    CLI::App& font =
        FindOrAddGroup(app, "font", "Reader fonts: convert TrueType fonts, show LXF files");

    auto convert = std::make_shared<ConvertArguments>();
    CLI::App* convertCommand =
        font.add_subcommand("convert", "Convert a TrueType font into an LXF reader font");
    convertCommand->add_option("TTF", convert->ttfPath, "TrueType font file")->required();
    convertCommand->add_option("POINTS", convert->pointSize, "Size in points (100 dpi)")
        ->required();
    convertCommand->add_option("OUT", convert->outPath, "LXF file to write")->required();
    convertCommand->add_option("--extra-rows", convert->extraRows,
                               "Rows added to the tallest glyph to give the cell height");
    // CLI11 checks the sample code against the same 0 to kLastCode range that ParseCode uses.
    convertCommand
        ->add_option("--sample", convert->sampleChar,
                     "Character code (0 to 511) the report describes and draws")
        ->check(CLI::Range(0, kLastCode));
    convertCommand->add_flag("--report", convert->report, "Print the conversion report");
    convertCommand->add_flag("--fixed-width", convert->fixedWidth,
                             "Give every character the cell width");
    convertCommand->callback([convert] { RunConvert(*convert); });

    // The single TTF argument of "name" is kept in its own shared string for the same lifetime
    // reason.
    auto ttfPath = std::make_shared<std::string>();
    CLI::App* nameCommand = font.add_subcommand(
        "name", "Print a font's full name; exit 0 when it has a Unicode map, 1 when not");
    nameCommand->add_option("TTF", *ttfPath, "TrueType font file")->required();
    nameCommand->callback([ttfPath] { RunName(*ttfPath); });

    auto show = std::make_shared<ShowArguments>();
    CLI::App* showCommand =
        font.add_subcommand("show", "Print an LXF file's header and draw chosen characters");
    showCommand->add_option("FILE", show->lxfPath, "LXF file")->required();
    showCommand->add_option("--char", show->codes,
                            "Character to draw: a code (65, 0x41) or the character itself (A); "
                            "may be repeated");
    showCommand->callback([show] { RunShow(*show); });
}

// The namespace-scope object registers the font commands when the program starts.
const CommandRegistration registration(AddFontCommands);

}  // namespace
}  // namespace lumoctl
