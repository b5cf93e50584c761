// The XML path reader on any bytes as a package document: whatever it returns fits the buffer,
// is terminated and is never cut inside a UTF-8 character.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lxxmlparser/LXXMLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = memfd_create("package.opf", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, data, size) == static_cast<ssize_t>(size)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        char buffer[100];
        std::memset(buffer, 'z', sizeof buffer);
        CLXXMLParser parser;
        if (parser.m_fnLXGetXMLPath(path.c_str(), "package/metadata/dc-metadata/Title", buffer,
                                    sizeof buffer) == 0) {
            const std::size_t length = strnlen(buffer, sizeof buffer);
            if (length == sizeof buffer) std::abort();
            if (length > 0 && (static_cast<unsigned char>(buffer[length - 1]) & 0xC0) == 0xC0)
                std::abort();
        }
    }
    close(fd);
    return 0;
}
