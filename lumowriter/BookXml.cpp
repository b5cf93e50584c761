/*
 * Wraps libxml2's XML and HTML readers with hooks that refuse entity declarations and overly deep
 * nesting, and gives helpers for walking the tree that results. Each read points the parser
 * context's _private at a Guard on its own stack and installs SAX callbacks that count open
 * elements and stop the parser when a limit is hit. After the parse, GuardProblem turns the Guard
 * into a refusal, which takes precedence over the parser's own errors. ContextFree releases the
 * context and any document it still holds when the read returns.
 */
#include "lumowriter/BookXml.h"

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <cctype>

namespace lumowriter {
namespace {

// What the parser's hooks found; kept in the context's private pointer.
struct Guard {
    // Elements open at this moment, counting the one being started.
    int depth = 0;
    bool tooDeep = false;
    bool entities = false;
};

// Valid only while the read that set _private is running, since the Guard lives on that read's
// stack.
Guard& GuardOf(void* context) {
    return *static_cast<Guard*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

bool Deeper(void* context) {
    Guard& guard = GuardOf(context);
    // Counting the element being started, exactly kDeepestMarkup levels are allowed; with 200, the
    // 201st nested element sets tooDeep and stops the parse.
    if (++guard.depth <= kDeepestMarkup) return true;
    guard.tooDeep = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
    return false;
}

void StartElementNs(void* context, const xmlChar* localname, const xmlChar* prefix,
                    const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                    int attributeCount, int defaulted, const xmlChar** attributes) {
    // A refused element is never handed to libxml2's default handler, so it does not enter the
    // tree.
    if (Deeper(context))
        xmlSAX2StartElementNs(context, localname, prefix, uri, namespaceCount, namespaces,
                              attributeCount, defaulted, attributes);
}

void EndElementNs(void* context, const xmlChar* localname, const xmlChar* prefix,
                  const xmlChar* uri) {
    // Each end undoes its start's increment, so depth follows the elements still open.
    --GuardOf(context).depth;
    xmlSAX2EndElementNs(context, localname, prefix, uri);
}

void StartHtmlElement(void* context, const xmlChar* name, const xmlChar** attributes) {
    if (Deeper(context)) xmlSAX2StartElement(context, name, attributes);
}

void EndHtmlElement(void* context, const xmlChar* name) {
    --GuardOf(context).depth;
    xmlSAX2EndElement(context, name);
}

void EntityDeclared(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    // Any entity declaration stops the parse, whatever its kind or value; its arguments are not
    // looked at.
    GuardOf(context).entities = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

struct ContextFree {
    void operator()(xmlParserCtxt* context) const {
        // Frees any document the context still holds, such as a partial one from a stopped parse,
        // and clears the pointer before the context itself is freed.
        if (context->myDoc) xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
        xmlFreeParserCtxt(context);
    }
};
using Context = std::unique_ptr<xmlParserCtxt, ContextFree>;

std::string GuardProblem(const Guard& guard) {
    // Checked before depth, so a document that breaks both rules is reported for its entities.
    if (guard.entities)
        return "It declares XML entities, which a book may not use: they can make a small file "
               "unpack to gigabytes.";
    if (guard.tooDeep)
        return "Its markup is nested more than " + std::to_string(kDeepestMarkup) +
               " elements deep.";
    return {};
}

std::string Lower(const xmlChar* text) {
    // A null name gives an empty string.
    std::string name = text ? reinterpret_cast<const char*>(text) : "";
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

ParsedMarkup ReadXml(const std::string& bytes, const std::string& url) {
    ParsedMarkup parsed;
    Context context(xmlNewParserCtxt());
    if (!context) {
        parsed.problem = "There is not enough memory to read it.";
        return parsed;
    }
    Guard guard;
    // The Guard and hooks must be in place before reading; only element start, element end and
    // entity declarations are replaced, the other callbacks keep libxml2's defaults.
    context->_private = &guard;
    context->sax->startElementNs = StartElementNs;
    context->sax->endElementNs = EndElementNs;
    context->sax->entityDecl = EntityDeclared;
    xmlDoc* doc =
        xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()), url.c_str(),
                          nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // The guard is checked first, because a stopped parse can still return a partial document;
    // that document is freed here.
    parsed.problem = GuardProblem(guard);
    if (!parsed.problem.empty()) {
        xmlFreeDoc(doc);
        return parsed;
    }
    if (!doc) {
        const int error = context->errNo;
        // The context's error number picks the sentence; encoding problems leave malformed false
        // so that callers can tell them from broken markup.
        if (error == XML_ERR_UNSUPPORTED_ENCODING) {
            parsed.problem = "It declares a text encoding that is not known.";
        } else if (error == XML_ERR_INVALID_CHAR || error == XML_ERR_INVALID_ENCODING) {
            parsed.problem =
                "Its text is not valid in the encoding it declares (UTF-8 when it declares none).";
        } else {
            parsed.malformed = true;
            parsed.problem = "It is not well-formed XML.";
        }
        return parsed;
    }
    // From here the document belongs to parsed.doc.
    parsed.doc.reset(doc);
    return parsed;
}

ParsedMarkup ReadHtml(const std::string& bytes, const std::string& url,
                      const std::string& encoding) {
    ParsedMarkup parsed;
    Context context(htmlNewParserCtxt());
    if (!context) {
        parsed.problem = "There is not enough memory to read it.";
        return parsed;
    }
    Guard guard;
    context->_private = &guard;
    // Only element start and end are hooked here; no entity hook is set for HTML.
    context->sax->startElement = StartHtmlElement;
    context->sax->endElement = EndHtmlElement;
    htmlDocPtr doc = htmlCtxtReadMemory(
        context.get(), bytes.data(), static_cast<int>(bytes.size()), url.c_str(),
        encoding.empty() ? nullptr : encoding.c_str(),
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    parsed.problem = GuardProblem(guard);
    if (!parsed.problem.empty()) {
        xmlFreeDoc(doc);
        return parsed;
    }
    if (!doc) {
        parsed.malformed = true;
        parsed.problem = "It cannot be read as HTML.";
        return parsed;
    }
    parsed.doc.reset(doc);
    return parsed;
}

std::string LocalName(const xmlNode* node) { return Lower(node->name); }

std::string AttributeOf(const xmlNode* node, const char* name) {
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        // The attribute's name is lower-cased and compared with name as given, so a caller must
        // pass name in lower case; the first match wins.
        if (Lower(attribute->name) != name) continue;
        std::string value;
        // The value joins the content of all the attribute's child nodes; a missing attribute and
        // an empty one both give an empty string.
        for (const xmlNode* child = attribute->children; child; child = child->next)
            if (child->content) value += reinterpret_cast<const char*>(child->content);
        return value;
    }
    return {};
}

std::string TextOf(const xmlNode* node) {
    std::string text;
    // A text or CDATA node gives its own content.
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        if (node->content) text += reinterpret_cast<const char*>(node->content);
        return text;
    }
    // Only element, text and CDATA children are walked, so comments, processing instructions and
    // entity reference nodes add nothing.
    for (const xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE || child->type == XML_TEXT_NODE ||
            child->type == XML_CDATA_SECTION_NODE)
            text += TextOf(child);
    return text;
}

}  // namespace lumowriter
