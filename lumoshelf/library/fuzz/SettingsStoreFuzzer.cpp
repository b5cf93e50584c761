// The settings store on any bytes as its file: values are read, one is written, and the rewrite
// keeps every other value as it was.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ScratchFolder.h"
#include "library/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (ScratchFolder().empty()) return 0;
    const std::string path = ScratchFolder() + "/settings.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    CLXSettingsStore store(path);

    std::string before;
    const bool hadBookDir = store.ReadString("Data Locations", "BookDir", before);
    std::uint32_t number = 0;
    store.ReadNumber("DataComm", "Baud", number);
    store.StringOr("Registration", "CurrentHost");

    if (store.WriteString("/fuzzed books", "Fuzz Section", "Written Value")) {
        std::string after;
        if (!store.ReadString("Fuzz Section", "Written Value", after) || after != "/fuzzed books")
            std::abort();
        if (hadBookDir &&
            (!store.ReadString("Data Locations", "BookDir", after) || after != before))
            std::abort();
    }
    return 0;
}
