// The reader's title list on any bytes as it is fetched: converted in place, then read as the
// library reads it to mark titles and collect markups.
#include <cstdint>
#include <fstream>
#include <string>

#include "ScratchFolder.h"
#include "library/ReaderTitleList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (ScratchFolder().empty()) return 0;
    const std::string path = ScratchFolder() + "/__TITLES";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (ConvertReaderTitleList(path) != 0) return 0;
    CLXReaderTitleList list;
    if (list.Load(path) != 0) return 0;
    int count = 0;
    list.Count(count);
    std::string value;
    for (int index = 0; index < count && index < 256; ++index) {
        for (const char* key : {"filename", "title", "author", "username", "url"})
            list.Field(index, key, value);
        for (std::uint32_t kind = 0; kind < 3; ++kind) list.HasMarkupKind(index, kind);
    }
    return 0;
}
