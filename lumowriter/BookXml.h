#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>

namespace lumowriter {

// Elements nested deeper than this are no book's markup; reading stops there.
constexpr int kDeepestMarkup = 200;

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocFree>;

// A parsed document, or why there is none.
struct ParsedMarkup {
    XmlDocument doc;
    // Empty when doc was read; else a sentence saying why not.
    std::string problem;
    // True when the bytes are not well-formed XML; other problems (entities, depth, encoding)
    // leave it false.
    bool malformed = false;
};

// Reads XML from outside: no entity is declared (a document that declares one is refused, so that
// no expansion can multiply it), nothing is loaded from the network or disk, no DTD is read, and
// markup nested deeper than kDeepestMarkup is refused. The encoding is the one the document
// declares (UTF-8 when it declares none).
ParsedMarkup ReadXml(const std::string& bytes, const std::string& url);

// Reads HTML with libxml2's forgiving parser, nothing loaded, markup nested deeper than
// kDeepestMarkup refused. encoding overrides what the page declares when it is not empty.
ParsedMarkup ReadHtml(const std::string& bytes, const std::string& url,
                      const std::string& encoding = {});

// Walking a parsed document.
std::string LocalName(const xmlNode* node);                      // lower case
std::string AttributeOf(const xmlNode* node, const char* name);  // by local name, any namespace
// The text of the node and everything under it, entity references not expanded.
std::string TextOf(const xmlNode* node);

}  // namespace lumowriter
