/*
 * Builds a preview of an edition from its own bytes. The header gives the table of entries, and
 * each HTML entry is read whole, with every offset and length passing through CLXEditionFile's
 * length check and the limits below. A page's title comes from a scan of its <title>. When
 * "contents.html" yields labelled links, it is scanned tag by tag into a depth-marked list;
 * otherwise one line per page stands in. ResolvePageLink maps an href onto the pages by exact
 * name.
 */
#include "library/EditionPages.h"

#include <cctype>

#include "library/EditionFile.h"
#include "library/LXCard.h"
#include "library/Translation.h"

namespace {

// A table entry holds a NUL-ended name at its start, the data's length at byte 32 and its offset
// at byte 36.
constexpr size_t kTocEntrySize = 44;
// Caps on the entry count, on one page's bytes (64 MiB), on all pages' bytes together (512 MiB)
// and on list nesting.
constexpr std::uint32_t kMostEntries = 65536;
constexpr std::uint32_t kMostPageBytes = 64u << 20;
constexpr std::uint64_t kMostPreviewBytes = 512u << 20;
constexpr int kDeepestContents = 32;
constexpr const char* kContentsPage = "contents.html";

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsPageName(const std::string& name) {
    const std::string lower = Lower(name);
    for (const std::string end : {".html", ".htm", ".xhtml"})
        if (lower.size() > end.size() &&
            lower.compare(lower.size() - end.size(), end.size(), end) == 0)
            return true;
    return false;
}

std::string Unescaped(const std::string& text) {
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&amp;", "&"},   {"&lt;", "<"},  {"&gt;", ">"},
        {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
    std::string plain;
    for (size_t at = 0; at < text.size(); ++at) {
        bool replaced = false;
        if (text[at] == '&') {
            for (const auto& [entity, character] : kEntities) {
                const std::string name(entity);
                // Only one pass is made, so "&amp;lt;" becomes "&lt;", not "<"; an unknown entity
                // such as "&copy;" stays as written.
                if (text.compare(at, name.size(), name) == 0) {
                    plain += character;
                    at += name.size() - 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) plain += text[at];
    }
    return plain;
}

std::string Collapsed(const std::string& text) {
    std::string out;
    bool blank = false;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            // A blank is remembered only after some text and written only before the next text, so
            // "  a \n b " gives "a b".
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// The text between <title> and </title>.
std::string PageTitle(const std::string& html) {
    // Lower keeps each byte at its position, so offsets found in lower also index html; only the
    // first 64 KiB are searched.
    const std::string lower = Lower(html.substr(0, 64 * 1024));
    const size_t open = lower.find("<title>");
    const size_t close = lower.find("</title>", open);
    if (open == std::string::npos || close == std::string::npos) return {};
    return Collapsed(Unescaped(html.substr(open + 7, close - open - 7)));
}

// The value of href="..." in a tag's text.
std::string HrefOf(const std::string& tag) {
    const std::string lower = Lower(tag);
    const size_t at = lower.find("href=");
    if (at == std::string::npos || at + 5 >= tag.size()) return {};
    // The quote must follow "href=" directly, and the value runs to the next instance of the same
    // quote character.
    const char quote = tag[at + 5];
    if (quote != '"' && quote != '\'') return {};
    const size_t end = tag.find(quote, at + 6);
    return end == std::string::npos ? std::string() : Unescaped(tag.substr(at + 6, end - at - 6));
}

// The nested lists of a contents page: every link, at the depth of the lists around it. Read as
// tags and text, without recursion, whatever the page holds.
std::vector<EditionContentsEntry> ContentsOf(const std::string& html) {
    std::vector<EditionContentsEntry> entries;
    // -1 means outside any list, so links before the first <ul> or <ol> are ignored. Extra closing
    // tags never take depth below -1.
    int depth = -1;
    bool inLink = false;
    EditionContentsEntry current;
    for (size_t at = 0; at < html.size();) {
        if (html[at] != '<') {
            const size_t next = html.find('<', at);
            const std::string text =
                html.substr(at, next == std::string::npos ? std::string::npos : next - at);
            if (inLink) current.label += text;
            at = next == std::string::npos ? html.size() : next;
            continue;
        }
        const size_t end = html.find('>', at);
        if (end == std::string::npos) break;
        const std::string tag = html.substr(at + 1, end - at - 1);
        // The search starts at 1 so that "/ul" keeps its slash, while "br/" gives "br".
        std::string name = Lower(tag.substr(0, tag.find_first_of(" \t\r\n/", 1)));
        if (name == "ul" || name == "ol") {
            depth = std::min(depth + 1, kDeepestContents);
        } else if (name == "/ul" || name == "/ol") {
            depth = std::max(depth - 1, -1);
        } else if (name == "a" && depth >= 0) {
            current = {};
            current.target = HrefOf(tag);
            current.depth = depth;
            inLink = !current.target.empty();
        } else if (name == "/a" && inLink) {
            current.label = Collapsed(Unescaped(current.label));
            // <ul><li><a href="p1.html">One</a><ul><li><a href="p2.html#s">Two</a></ul></ul> gives
            // ("One", "p1.html", 0) and ("Two", "p2.html#s", 1). A label that is empty after
            // collapsing adds no entry.
            if (!current.label.empty()) entries.push_back(current);
            inLink = false;
        }
        at = end + 1;
    }
    return entries;
}

}  // namespace

bool ReadEditionPreview(const std::string& path, EditionPreview& preview, std::string& error) {
    preview = {};
    CLXEditionFile file(path);
    if (!file.IsOpen()) {
        error = lumo::Tr("The edition file cannot be opened.");
        return false;
    }
    using Read = CLXEditionFile::Read;
    std::string header, word;
    if (file.ReadAt(0, kEditionHeaderSize, header) != Read::Ok ||
        (LittleEndian32(header, 0) != kEditionMagic &&
         LittleEndian32(header, 0) != kEditionAltMagic)) {
        error = lumo::Tr("The file is not an edition.");
        return false;
    }
    // The table's offset is the 32-bit value at byte 24 of the header, and the table's first four
    // bytes hold the entry count.
    std::uint64_t position = LittleEndian32(header, 24);
    if (file.ReadAt(position, 4, word) != Read::Ok || LittleEndian32(word, 0) > kMostEntries) {
        error = lumo::Tr("The edition's table of entries cannot be read.");
        return false;
    }
    const std::uint32_t count = LittleEndian32(word, 0);
    position += 4;
    std::uint64_t total = 0;
    std::string contentsPage;
    for (std::uint32_t index = 0; index < count; ++index, position += kTocEntrySize) {
        std::string entry;
        if (file.ReadAt(position, kTocEntrySize, entry) != Read::Ok) {
            error = lumo::Tr("The edition's table of entries is cut short.");
            return false;
        }
        const std::string name = entry.substr(0, entry.find('\0'));
        const std::uint32_t length = LittleEndian32(entry, 32);
        if (!IsPageName(name)) continue;
        // The length is added before the check, so the page that pushes the sum past 512 MiB
        // fails. With at most 65536 entries, the sum stays far inside 64 bits.
        total += length;
        if (length > kMostPageBytes || total > kMostPreviewBytes) {
            error = lumo::Fill(lumo::Tr("The edition's page \"%1\" is larger than a page can be."),
                               {name});
            return false;
        }
        EditionPage page;
        page.name = name;
        if (file.ReadAt(LittleEndian32(entry, 36), length, page.html) != Read::Ok) {
            error = lumo::Fill(lumo::Tr("The edition's page \"%1\" is cut short."), {name});
            return false;
        }
        page.title = PageTitle(page.html);
        // The contents page is also kept as an ordinary page; if several names match, the last one
        // read is used.
        if (Lower(name) == kContentsPage) contentsPage = page.html;
        preview.pages.push_back(std::move(page));
    }
    if (preview.pages.empty()) {
        error = lumo::Tr("The edition holds no pages.");
        return false;
    }
    if (!contentsPage.empty()) preview.contents = ContentsOf(contentsPage);
    if (preview.contents.empty())
        for (const EditionPage& page : preview.pages)
            preview.contents.push_back({page.title.empty() ? page.name : page.title, page.name, 0});
    return true;
}

PageLink ResolvePageLink(const EditionPreview& preview, size_t fromPage, const std::string& href) {
    PageLink link;
    const std::string lower = Lower(href);
    if (lower.find(':') != std::string::npos && lower.find(':') < lower.find_first_of("/#?")) {
        link.kind = PageLink::Outside;
        return link;
    }
    const size_t hash = href.find('#');
    const std::string name = href.substr(0, hash);
    if (hash != std::string::npos) link.anchor = href.substr(hash + 1);
    // An href that is only "#anchor" stays on fromPage, or is Missing when fromPage is out of
    // range.
    if (name.empty()) {
        link.kind = fromPage < preview.pages.size() ? PageLink::Page : PageLink::Missing;
        link.page = fromPage;
        return link;
    }
    for (size_t index = 0; index < preview.pages.size(); ++index) {
        // Names compare exactly, letter case included; when nothing matches, kind stays Missing.
        if (preview.pages[index].name == name) {
            link.kind = PageLink::Page;
            link.page = index;
            return link;
        }
    }
    return link;
}
