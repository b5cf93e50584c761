// The preview's reading of an edition's pages and table of contents, fed through an in-memory
// file; every link of the contents is resolved, and a page link names a page the edition has.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "library/EditionPages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    int fd = ::memfd_create("edition", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        EditionPreview preview;
        std::string error;
        if (ReadEditionPreview("/proc/self/fd/" + std::to_string(fd), preview, error)) {
            for (const EditionContentsEntry& entry : preview.contents) {
                const PageLink link = ResolvePageLink(preview, 0, entry.target);
                if (link.kind == PageLink::Page && link.page >= preview.pages.size()) std::abort();
            }
        } else if (error.empty()) {
            std::abort();
        }
    }
    ::close(fd);
    return 0;
}
