// The edition builder's EPUB reading on any bytes as a book: the zip, its container, package
// document, spine, navigation document or NCX and chapters. A laid-out book has a page per
// chapter with text, every link of its pages resolved to a page of the edition or left as text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lumowriter/EpubEdition.h"
#include "lumowriter/HtmlPage.h"
#include "lumowriter/MakeLumoEBook.h"
#include "lumowriter/SourceKind.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    lumowriter::TellSourceKind(bytes, "", "book.epub");
    lumowriter::BookChoices choices;
    choices.identifier = "guid-FUZZ";
    choices.options = LUMOEBOOK_LINKS;
    const lumowriter::BookEdition edition = lumowriter::LayOutEpub(bytes, choices);
    if (edition.result == LUMOEBOOK_OK) {
        if (edition.layout.contents.empty() || edition.layout.info.empty()) std::abort();
        for (const lumowriter::EditionEntry& page : edition.layout.contents) {
            if (page.name.empty() || page.name.size() > 31) std::abort();
            for (const char c : page.data)
                if (c == lumowriter::kLinkOpen || c == lumowriter::kLinkClose) std::abort();
        }
    } else if (edition.reason.empty()) {
        std::abort();
    }
    lumowriter::EpubMetadata metadata;
    std::string reason;
    lumowriter::ReadEpubMetadata(bytes, metadata, reason);
    return 0;
}
