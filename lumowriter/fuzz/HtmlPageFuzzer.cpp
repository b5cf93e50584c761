// The edition builder's page reading on any bytes as an HTML page: the page is parsed, its title
// read and the page rendered with every other link followed. Links are offered with a scheme and
// without fragments, and every link mark that the rendering opens is whole: open, URL end, close.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lumowriter/HtmlPage.h"
#include "lumowriter/MakeLumoEBook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const lumowriter::HtmlPage page(bytes, "file:///library/site/index.html");
    if (!page.Parsed()) return 0;
    page.HasFrames();
    const std::string title = page.Title();
    int offered = 0;
    const std::string rendered =
        page.Render(title, LUMOEBOOK_LINKS, [&offered](const std::string& url) {
            if (url.find('#') != std::string::npos || url.find(':') == std::string::npos)
                std::abort();
            return ++offered % 2 == 0;
        });
    bool open = false;
    bool urlEnded = false;
    for (const char c : rendered) {
        if (c == lumowriter::kLinkOpen) {
            if (open) std::abort();
            open = true;
            urlEnded = false;
        } else if (c == lumowriter::kLinkUrlEnd) {
            if (!open || urlEnded) std::abort();
            urlEnded = true;
        } else if (c == lumowriter::kLinkClose) {
            if (!open || !urlEnded) std::abort();
            open = false;
        }
    }
    if (open) std::abort();
    lumowriter::RenderPlainText(bytes, title);
    return 0;
}
