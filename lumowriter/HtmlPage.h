#pragma once

#include <functional>
#include <memory>
#include <string>

namespace lumowriter {

// Marks in rendered pages where a followed link opens and closes. They are replaced once it is
// known whether the linked page made it into the edition.
constexpr char kLinkOpen = '\x01';
constexpr char kLinkUrlEnd = '\x02';
constexpr char kLinkClose = '\x03';

// One HTML page, read with libxml2's forgiving HTML parser, or an XHTML page of a book, read as
// XML and, when it is not well-formed, as HTML in the encoding it declares. Markup nested too deep
// and XML that declares entities are refused.
class HtmlPage {
public:
    enum class Markup { Html, Xhtml };
    // encoding, when not empty, overrides what an HTML page declares.
    HtmlPage(const std::string& bytes, const std::string& url, Markup markup = Markup::Html,
             const std::string& encoding = {});
    ~HtmlPage();
    HtmlPage(const HtmlPage&) = delete;
    HtmlPage& operator=(const HtmlPage&) = delete;

    bool Parsed() const { return document_ != nullptr; }
    // Why the page was not read, as a sentence; empty when it was.
    const std::string& Problem() const { return problem_; }
    bool HasFrames() const;
    // The <title> text with runs of white space made one blank.
    std::string Title() const;
    // The page as the edition's HTML: the body's text and structure without scripts, styles,
    // forms, images and drawings; an element's id becomes an anchor (<a name>) before it. Each
    // link's absolute URL (without fragment) is offered to follow: links for which it is true
    // become link marks holding the URL with its fragment, the others plain text. textFound, when
    // given, tells whether the page holds any text.
    std::string Render(const std::string& title, unsigned options,
                       const std::function<bool(const std::string&)>& follow,
                       bool* textFound = nullptr) const;

private:
    struct Document;
    std::unique_ptr<Document> document_;
    std::string url_;
    std::string problem_;
};

// The HTML page around a rendered body.
std::string PageHtml(const std::string& title, const std::string& body);

// The name of an edition's page by its place: "page0001.html" for the first.
std::string EditionPageName(size_t index);

// A rendered page with its link marks made links: resolve gives the href for a mark's URL, or
// nothing, and then the link's text stays as plain text.
std::string ResolveLinkMarks(const std::string& page,
                             const std::function<std::string(const std::string&)>& resolve);

// A plain text document as the edition's HTML: one paragraph per block of lines.
std::string RenderPlainText(const std::string& text, const std::string& title);

// White space runs made one blank, none at either end.
std::string CollapsedWhiteSpace(const std::string& text);

}  // namespace lumowriter
