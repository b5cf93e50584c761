// The reader's title list and the free flash of its status as the Reader view and Copy to
// Library read them: any bytes give titles whose names, when they may be copied, stay in their
// folder, and a free flash the reader could have reported.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "library/ReaderTitleList.h"
#include "transfers/ReaderShelf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string problem;
    const auto flashFree = lumo::ParseFlashFree(text.substr(0, text.find('\n')), problem);
    if (flashFree ? (*flashFree > 0x7FFFFFFF || !problem.empty()) : problem.empty()) std::abort();

    CLXReaderTitleList list;
    list.LoadFromText("[LumoBook]\n" + text);
    lumo::ReaderShelf shelf;
    if (lumo::ReadReaderShelf(list, shelf) != 0) return 0;
    for (const lumo::ReaderTitle& title : shelf.titles) {
        if (!title.problem.empty()) continue;
        const std::string& name = title.fileName;
        if (name.empty() || name == "." || name == ".." ||
            name.find_first_of("/\\") != std::string::npos)
            std::abort();
    }
    return 0;
}
