/*
 * Turns a web page, or an XHTML page of a book, into the edition's reduced HTML. HtmlPage parses
 * the bytes once into a libxml2 tree: XHTML is read as XML, falling back to the HTML parser when
 * the XML is malformed. Render walks the body with a Renderer that keeps a fixed set of elements,
 * drops scripts, forms and drawings, and wraps each followed link in a pair of control-byte marks.
 * ResolveLinkMarks later rewrites those marks into real links or plain text, once the caller knows
 * which pages were kept. PageHtml wraps each rendered body in a page, and RenderPlainText does the
 * same for plain text documents.
 */
#include "lumowriter/HtmlPage.h"

#include <libxml/HTMLparser.h>
#include <libxml/uri.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

#include "lumowriter/BookXml.h"
#include "lumowriter/MakeLumoEBook.h"
#include "lumowriter/MarkupEscape.h"
#include "lumowriter/SourceFetcher.h"

namespace lumowriter {
namespace {

// Dropped with everything inside them, text and ids included, because Node returns for them before
// calling Anchor.
const std::set<std::string> kSkipped = {
    "head",   "script", "style",    "noscript", "iframe",   "object", "embed", "applet", "input",
    "select", "button", "textarea", "frame",    "frameset", "map",    "svg",   "math"};
// Copied as a bare tag, with no attributes, around their rendered children. An element in none of
// these sets is unwrapped, with its children rendered in its place.
const std::set<std::string> kKept = {
    "p",          "h1",   "h2",    "h3",  "h4",  "h5",    "h6",     "ul",  "ol",
    "li",         "dl",   "dt",    "dd",  "b",   "i",     "u",      "em",  "strong",
    "pre",        "code", "tt",    "sub", "sup", "small", "big",    "div", "center",
    "blockquote", "cite", "table", "tr",  "td",  "th",    "caption"};
// Written as a lone start tag; their children are ignored.
const std::set<std::string> kEmpty = {"br", "hr"};
// With LUMOEBOOK_FLAT_TABLES these are unwrapped and each cell becomes a paragraph, so a table
// reads as a run of paragraphs.
const std::set<std::string> kTableFrame = {"table", "tr", "thead", "tbody", "tfoot", "caption"};

// Returns a reference into buffer, so the result is valid only while the caller's buffer lives and
// until the next call with that buffer.
const std::string& NameOf(const xmlNode* node, std::string& buffer) {
    buffer = LocalName(node);
    return buffer;
}

// Depth-first in document order: a node is tested before its children, and its children before its
// later siblings, so the first match in the page wins. Null when neither node, its later siblings
// nor any of their descendants match.
const xmlNode* FindElement(const xmlNode* node, const std::set<std::string>& names) {
    std::string name;
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && names.count(NameOf(node, name))) return node;
        if (const xmlNode* found = FindElement(node->children, names)) return found;
    }
    return nullptr;
}

// The URL with its fragment, as a link names it from the page at base.
std::string AbsoluteUrl(const std::string& href, const std::string& base) {
    // xmlBuildURI resolves href against base. A null result, as when either can't be parsed,
    // becomes an empty string.
    xmlChar* built = xmlBuildURI(reinterpret_cast<const xmlChar*>(href.c_str()),
                                 reinterpret_cast<const xmlChar*>(base.c_str()));
    if (!built) return {};
    std::string url = reinterpret_cast<const char*>(built);
    xmlFree(built);
    return url;
}

// Encodes code as UTF-8 in one to four bytes, chosen by its range. For example, 0xE9 takes the
// two-byte branch: 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// True once any byte is not white space, so a page of only blanks and newlines counts as holding
// no text.
bool HasVisibleText(const std::string& text) {
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) return true;
    return false;
}

// Walks a parsed tree once and builds the reduced HTML in out_. base_ and follow_ are references,
// so the string and function given to the constructor must outlive the Renderer. HtmlPage::Render
// meets this by making its Renderer locally.
class Renderer {
public:
    Renderer(const std::string& base, unsigned options,
             const std::function<bool(const std::string&)>& follow)
        : base_(base), options_(options), follow_(follow) {}

    void Nodes(const xmlNode* node) {
        for (; node; node = node->next) Node(node);
    }
    // Moves the output out, leaving out_ valid but unspecified; call it once, after Nodes.
    std::string Text() { return std::move(out_); }
    bool TextFound() const { return textFound_; }

private:
    // The element's anchor is written before its own markup. The first matching branch decides how
    // the element renders, so img and a come before the table and kept sets.
    void Node(const xmlNode* node) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            Characters(node->content ? reinterpret_cast<const char*>(node->content) : "");
            return;
        }
        if (node->type == XML_ENTITY_REF_NODE) {
            // An XHTML page names HTML's entities without declaring them; only those are known.
            // Entities the page declares are refused before it gets here.
            if (const htmlEntityDesc* entity = htmlEntityLookup(node->name)) {
                // The entity's code point is written as UTF-8 and counts as text like any other.
                // An entity libxml2's HTML table doesn't know is dropped.
                std::string text;
                AppendUtf8(text, entity->value);
                Characters(text);
            }
            return;
        }
        // Comments, processing instructions and other node kinds produce nothing.
        if (node->type != XML_ELEMENT_NODE) return;
        std::string buffer;
        const std::string& name = NameOf(node, buffer);
        if (kSkipped.count(name)) return;
        Anchor(node, name);
        if (name == "img") {
            Image(node);
        } else if (name == "a") {
            Link(node);
        } else if (kEmpty.count(name)) {
            out_ += "<" + name + ">";
        } else if ((options_ & LUMOEBOOK_FLAT_TABLES) && kTableFrame.count(name)) {
            Nodes(node->children);
        } else if ((options_ & LUMOEBOOK_FLAT_TABLES) && (name == "td" || name == "th")) {
            Element("p", node);
        } else if (kKept.count(name)) {
            Element(name, node);
        } else {
            Nodes(node->children);
        }
    }
    // Once visible text is seen, textFound_ stays true. All text goes through AppendMarkupEscaped,
    // so a '<' or '&' in the page can't open markup in the output.
    void Characters(const std::string& text) {
        if (!textFound_) textFound_ = HasVisibleText(text);
        AppendMarkupEscaped(out_, text);
    }
    // Where a link may point: the element's id, or an old-style <a name>.
    void Anchor(const xmlNode* node, const std::string& name) {
        // The id wins when both are present. Only <a> falls back to name, so <p name="x"> makes no
        // anchor.
        std::string id = AttributeOf(node, "id");
        if (id.empty() && name == "a") id = AttributeOf(node, "name");
        if (id.empty()) return;
        out_ += "<a name=\"";
        AppendMarkupEscaped(out_, id);
        out_ += "\"></a>";
    }
    void Element(const std::string& name, const xmlNode* node) {
        out_ += "<" + name + ">";
        Nodes(node->children);
        out_ += "</" + name + ">";
    }
    // Alt text is shown as "[alt]" with its white space collapsed, and it counts as visible text.
    // An image without alt, or any image under LUMOEBOOK_NO_IMAGE_TEXT, leaves nothing.
    void Image(const xmlNode* node) {
        if (options_ & LUMOEBOOK_NO_IMAGE_TEXT) return;
        const std::string alt = CollapsedWhiteSpace(AttributeOf(node, "alt"));
        if (!alt.empty()) Characters("[" + alt + "]");
    }
    void Link(const xmlNode* node) {
        const std::string href = AttributeOf(node, "href");
        // An absent or empty href, or one xmlBuildURI can't resolve, gives an empty url, and the
        // link then stays text.
        const std::string url = href.empty() ? std::string() : AbsoluteUrl(href, base_);
        // A link inside a link, or an address with control bytes (the marks are such bytes),
        // stays text: the marks must pair up.
        if (insideLink_ || url.empty() || HasControlBytes(url) ||
            !follow_(url.substr(0, url.find('#')))) {
            // The children are still rendered, so the link's text and anchors survive, just
            // without marks.
            Nodes(node->children);
            return;
        }
        // The mark holds the full URL with its fragment, while follow_ saw it without one.
        // ResolveLinkMarks finds the URL's end by kLinkUrlEnd, which the HasControlBytes test
        // keeps out of the URL.
        out_ += kLinkOpen + url + kLinkUrlEnd;
        // Set only for the children, so an <a> nested inside takes the text branch above and marks
        // never nest. Setting it back to false suffices, because this branch is entered only while
        // insideLink_ is false.
        insideLink_ = true;
        Nodes(node->children);
        insideLink_ = false;
        out_ += kLinkClose;
    }

    const std::string& base_;
    unsigned options_;
    const std::function<bool(const std::string&)>& follow_;
    std::string out_;
    bool insideLink_ = false;
    bool textFound_ = false;
};

// The encoding an XML declaration names, else UTF-8, XML's own.
std::string DeclaredXmlEncoding(const std::string& bytes) {
    // Only a document starting with "<?xml" has a declaration. For example, <?xml version="1.0"
    // encoding='ISO-8859-1'?> yields ISO-8859-1, closed by whichever quote opened it.
    if (bytes.compare(0, 5, "<?xml") != 0) return "UTF-8";
    // Searching only up to "?>" keeps an "encoding" later in the page from being taken.
    const std::string declaration = bytes.substr(0, bytes.find("?>"));
    const size_t at = declaration.find("encoding");
    const size_t open = declaration.find_first_of("\"'", at);
    // When "encoding" is absent, find_first_of starting at npos also returns npos; either miss
    // falls back to UTF-8.
    if (at == std::string::npos || open == std::string::npos) return "UTF-8";
    const size_t close = declaration.find(declaration[open], open + 1);
    if (close == std::string::npos) return "UTF-8";
    return declaration.substr(open + 1, close - open - 1);
}

}  // namespace

// The title is escaped, but the body goes in as is, since it is already markup.
std::string PageHtml(const std::string& title, const std::string& body) {
    return "<html><head><meta charset=\"utf-8\"><title>" + MarkupEscaped(title) +
           "</title></head><body>" + body + "</body></html>\n";
}

// Numbered from one and padded to four digits. Past 9999 the number simply grows: index 9999 gives
// "page10000.html".
std::string EditionPageName(size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "page%04zu.html", index + 1);
    return name;
}

// One pass over the page. An open mark's URL runs to the next kLinkUrlEnd, and the mark becomes an
// <a href> only when resolve returns a non-empty href. linkOpen remembers that choice, so the
// matching close mark writes </a> or nothing. Bytes outside marks are copied unchanged.
std::string ResolveLinkMarks(const std::string& page,
                             const std::function<std::string(const std::string&)>& resolve) {
    std::string out;
    out.reserve(page.size());
    bool linkOpen = false;
    for (size_t i = 0; i < page.size(); ++i) {
        if (page[i] == kLinkOpen) {
            const size_t end = page.find(kLinkUrlEnd, i);
            const std::string href = resolve(page.substr(i + 1, end - i - 1));
            linkOpen = !href.empty();
            if (linkOpen) out += "<a href=\"" + MarkupEscaped(href) + "\">";
            // i lands on the URL's end mark, and the loop's ++i steps past it.
            i = end;
        } else if (page[i] == kLinkClose) {
            if (linkOpen) out += "</a>";
            linkOpen = false;
        } else {
            out += page[i];
        }
    }
    return out;
}

// Keeps libxml2's document type out of the header; HtmlPage owns it through a unique_ptr.
struct HtmlPage::Document {
    XmlDocument doc;
};

HtmlPage::HtmlPage(const std::string& bytes, const std::string& url, Markup markup,
                   const std::string& encoding)
    : url_(url) {
    ParsedMarkup parsed;
    if (markup == Markup::Xhtml) {
        parsed = ReadXml(bytes, url);
        // Many books' pages are HTML in all but name; read them as a browser would.
        if (parsed.malformed) parsed = ReadHtml(bytes, url, DeclaredXmlEncoding(bytes));
    } else {
        // An empty encoding leaves the choice to what the page itself declares.
        parsed = ReadHtml(bytes, url, encoding);
    }
    // The problem comes from the last parse, so a page that failed as XML and was then read as
    // HTML reports only the HTML parse's outcome.
    problem_ = parsed.problem;
    // With no tree, document_ stays null: Parsed is false, and HasFrames, Title and Render give
    // empty results.
    if (parsed.doc) document_.reset(new Document{std::move(parsed.doc)});
}

HtmlPage::~HtmlPage() = default;

bool HtmlPage::HasFrames() const {
    // True when a frame or frameset element appears anywhere. Render skips both, so nothing inside
    // them reaches the edition.
    return document_ &&
           FindElement(xmlDocGetRootElement(document_->doc.get()), {"frame", "frameset"});
}

std::string HtmlPage::Title() const {
    if (!document_) return {};
    // The first title element in document order, even one outside head.
    const xmlNode* title = FindElement(xmlDocGetRootElement(document_->doc.get()), {"title"});
    return title ? CollapsedWhiteSpace(TextOf(title)) : std::string();
}

std::string HtmlPage::Render(const std::string& title, unsigned options,
                             const std::function<bool(const std::string&)>& follow,
                             bool* textFound) const {
    // url_ is the base that the page's links resolve against.
    Renderer renderer(url_, options, follow);
    if (document_) {
        const xmlNode* root = xmlDocGetRootElement(document_->doc.get());
        const xmlNode* body = FindElement(root, {"body"});
        // Without a body element the whole tree from the root is rendered. head is in kSkipped, so
        // its title and scripts still stay out.
        renderer.Nodes(body ? body->children : root);
    }
    // With no parsed document, textFound is false and the page has an empty body.
    if (textFound) *textFound = renderer.TextFound();
    return PageHtml(title, renderer.Text());
}

// A line that is empty or only white space closes the current paragraph; other lines join it with
// "\n" between them. For example, "a\r\nb\r\n\r\nc" gives "<p>a\nb</p><p>c</p>".
std::string RenderPlainText(const std::string& text, const std::string& title) {
    std::string body;
    std::string paragraph;
    std::istringstream lines(text);
    std::string line;
    auto endParagraph = [&] {
        if (!paragraph.empty()) body += "<p>" + MarkupEscaped(paragraph) + "</p>";
        paragraph.clear();
    };
    while (std::getline(lines, line)) {
        // Strips the '\r' of a CRLF line end, which getline keeps because it splits only at '\n'.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (CollapsedWhiteSpace(line).empty()) {
            endParagraph();
            continue;
        }
        if (!paragraph.empty()) paragraph += "\n";
        paragraph += line;
    }
    endParagraph();
    return PageHtml(title, body);
}

// Leading white space is dropped because blank is set only once something has been collected.
// Trailing white space is dropped because a blank is added only before a following character. For
// example, "  a \t b  " gives "a b".
std::string CollapsedWhiteSpace(const std::string& text) {
    std::string collapsed;
    bool blank = false;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = !collapsed.empty();
            continue;
        }
        if (blank) collapsed += ' ';
        blank = false;
        collapsed += c;
    }
    return collapsed;
}

}  // namespace lumowriter
