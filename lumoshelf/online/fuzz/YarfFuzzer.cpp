// The yarf reader on any bytes: it never reads beyond them, never loops, and what it keeps of a
// carried file lies inside the reply.
#include <cstdint>
#include <cstdlib>

#include "online/YarfInMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    CYarfInMessage message;
    message.Parse(reinterpret_cast<const char*>(data), size);
    std::size_t carried = 0;
    for (const auto& [name, file] : message.Files()) carried += file.bytes.size();
    if (carried > size) std::abort();
    return 0;
}
