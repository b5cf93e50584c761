// The check of a compiled catalogue before gettext is given it.
#include <cstdint>
#include <string_view>

#include "library/CatalogueFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    lumo::CatalogueProblem(bytes);
    lumo::IsReadableText(bytes);
    return 0;
}
