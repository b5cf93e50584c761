/*
 * Turns an EPUB held in memory into an EditionLayout. EpubLayout::Run reads the package, takes
 * chapter titles from the table of contents, renders each spine document in reading order and
 * drops those without text, and records which edition page each book path became. Links are
 * rewritten only after every chapter has been rendered, because a link can point to a later
 * chapter. A contents page comes first when the book has a table of contents; then the info fields
 * and the package XML are filled. Every failure returns a LUMOEBOOK_ result with a reason and an
 * empty layout.
 */
#include "lumowriter/EpubEdition.h"

#include <map>

#include "lumowriter/HtmlPage.h"
#include "lumowriter/MakeLumoEBook.h"
#include "lumowriter/MarkupEscape.h"

namespace lumowriter {
namespace {

constexpr const char* kContentsPage = "contents.html";
constexpr const char* kBookScheme = "book:///";

// Only links with these schemes can be kept as links leading out of the book.
bool IsWebAddress(const std::string& url) {
    for (const char* scheme : {"http://", "https://", "mailto:"})
        if (url.rfind(scheme, 0) == 0) return true;
    return false;
}

class EpubLayout {
public:
    EpubLayout(const std::string& bytes, const BookChoices& choices)
        : zip_(bytes), choices_(choices) {}

    BookEdition Run() {
        // This is the fault used if ReadEpubPackage leaves it unset.
        EpubFault fault = EpubFault::Damaged;
        if (!ReadEpubPackage(zip_, package_, edition_.reason, fault))
            return Failed(fault == EpubFault::Protected ? LUMOEBOOK_PROTECTED : LUMOEBOOK_BAD_BOOK);
        TitlesFromToc(package_.toc);
        std::vector<std::string> rendered;
        for (size_t index = 0; index < package_.spine.size(); ++index) {
            // Stop is checked between chapters, so a chapter already started is finished before
            // the build ends.
            if (choices_.stop && choices_.stop->load()) return Failed(LUMOEBOOK_STOPPED);
            const SpineItem& item = package_.spine[index];
            // Progress runs from 0 to the number of spine items; the position is the index of the
            // chapter now being read.
            Report(static_cast<int>(index), "Reading " + item.path);
            std::string page;
            if (!RenderChapter(item, page)) return Failed(LUMOEBOOK_BAD_BOOK);
            // A chapter without text gets no page and no pageOf_ entry, so links to it become
            // plain text.
            if (page.empty()) continue;
            // The value stored is the index among rendered pages, not among spine items: for a
            // spine a, b (a picture), c, chapter c maps to 1.
            pageOf_.emplace(item.path, rendered.size());
            rendered.push_back(std::move(page));
        }
        if (rendered.empty()) {
            edition_.reason = "It holds no text: its chapters are pictures or drawings only.";
            return Failed(LUMOEBOOK_NO_TEXT);
        }
        // first is used only as a flag: the contents page exists only when the book has a table of
        // contents, and it then takes the first slot.
        const size_t first = package_.toc.empty() ? 0 : 1;
        if (first) edition_.layout.contents.push_back({kContentsPage, ContentsPage()});
        // Pages are named by their index among rendered pages, matching pageOf_. Each rendered
        // text is freed once its page is added, so only one copy is held at a time.
        for (size_t index = 0; index < rendered.size(); ++index) {
            edition_.layout.contents.push_back(
                {EditionPageName(index),
                 ResolveLinkMarks(rendered[index],
                                  [this](const std::string& url) { return Href(url); })});
            rendered[index].clear();
            rendered[index].shrink_to_fit();
        }
        FillInfo();
        Report(static_cast<int>(package_.spine.size()), "Laying out the edition");
        return std::move(edition_);
    }

private:
    // The layout is cleared, so a failed edition carries no partial contents, while the reason set
    // earlier is kept.
    BookEdition Failed(int result) {
        edition_.result = result;
        edition_.layout = {};
        return std::move(edition_);
    }
    void Report(int position, const std::string& status) {
        if (choices_.progress)
            choices_.progress(static_cast<int>(package_.spine.size()), position, status);
    }

    // emplace does not replace, so the first label found for a path, in tree order, is the one
    // kept.
    void TitlesFromToc(const std::vector<TocEntry>& entries) {
        for (const TocEntry& entry : entries) {
            if (!entry.target.path.empty() && !entry.label.empty())
                chapterTitles_.emplace(entry.target.path, entry.label);
            TitlesFromToc(entry.children);
        }
    }

    bool RenderChapter(const SpineItem& item, std::string& page) {
        // An empty media type counts as markup. Anything else returns true with an empty page,
        // which Run then skips.
        const bool markup = item.mediaType == "application/xhtml+xml" ||
                            item.mediaType == "text/html" || item.mediaType.empty() ||
                            item.mediaType == "application/xml";
        if (!markup) return true;  // pictures, drawings and other media give no text
        std::optional<std::string> bytes = zip_.Read(item.path);
        if (!bytes) {
            edition_.reason = zip_.Problem();
            return false;
        }
        const HtmlPage chapter(*bytes, kBookScheme + item.path, HtmlPage::Markup::Xhtml);
        bytes.reset();
        if (!chapter.Parsed()) {
            edition_.reason =
                "Its chapter \"" + item.path + "\" cannot be read. " + chapter.Problem();
            return false;
        }
        const auto known = chapterTitles_.find(item.path);
        // The title is the table-of-contents label, else the chapter's own title, else the book's
        // title.
        std::string title = known != chapterTitles_.end() ? known->second : chapter.Title();
        if (title.empty()) title = BookTitle();
        bool textFound = false;
        // The callback accepts every link; Run rewrites the links afterwards through
        // ResolveLinkMarks.
        page = chapter.Render(
            title, choices_.options, [](const std::string&) { return true; }, &textFound);
        if (!textFound) page.clear();
        return true;
    }

    // Where a link of the book points in the edition; empty leaves its text as plain text.
    std::string Href(const std::string& url) const {
        // An outside link is kept only when the LUMOEBOOK_LINKS option is set and its scheme is
        // http, https or mailto; otherwise it becomes plain text.
        if (url.rfind(kBookScheme, 0) != 0)
            return (choices_.options & LUMOEBOOK_LINKS) && IsWebAddress(url) ? url : std::string();
        BookTarget target;
        if (!ResolveBookPath("", "/" + url.substr(std::string(kBookScheme).size()), target))
            return {};
        return Href(target);
    }
    std::string Href(const BookTarget& target) const {
        // A path that got no page gives an empty result; otherwise the page name gets the anchor
        // appended after '#'.
        const auto page = pageOf_.find(target.path);
        if (page == pageOf_.end()) return {};
        return EditionPageName(page->second) +
               (target.fragment.empty() ? "" : "#" + target.fragment);
    }

    std::string ContentsPage() const {
        std::string body = "<h1>Contents</h1>";
        ContentsList(package_.toc, body);
        return PageHtml("Contents", body);
    }
    // Nested entries become nested lists. An entry whose target has no page is shown as its plain
    // label.
    void ContentsList(const std::vector<TocEntry>& entries, std::string& body) const {
        body += "<ul>";
        for (const TocEntry& entry : entries) {
            body += "<li>";
            const std::string href = entry.target.path.empty() ? std::string() : Href(entry.target);
            if (href.empty()) {
                body += MarkupEscaped(entry.label);
            } else {
                body += "<a href=\"" + MarkupEscaped(href) + "\">" + MarkupEscaped(entry.label) +
                        "</a>";
            }
            if (!entry.children.empty()) ContentsList(entry.children, body);
            body += "</li>";
        }
        body += "</ul>";
    }

    std::string BookTitle() const {
        // The user's title has its white space collapsed; the book's own title is used as the
        // package reader stored it.
        return !choices_.title.empty() ? CollapsedWhiteSpace(choices_.title)
                                       : package_.metadata.title;
    }

    void FillInfo() {
        const EpubMetadata& book = package_.metadata;
        const std::string author =
            !choices_.author.empty() ? CollapsedWhiteSpace(choices_.author) : book.authors;
        EditionInfo& info = edition_.layout.info;
        // The fields go in this order: Title, Author, each optional field that is not empty, url,
        // generator.
        info = {{"Title", BookTitle()}, {"Author", author}};
        const std::pair<const char*, const std::string*> optional[] = {
            {"ISBN", &book.isbn},
            {"pub_name", &book.publisher},
            {"genre", &book.genre},
            {"language", &book.language},
            {"date", &book.date}};
        for (const auto& [name, value] : optional)
            if (!value->empty()) info.emplace_back(name, *value);
        // The url field is "ebook:" followed by the identifier.
        info.emplace_back("url", "ebook:" + choices_.identifier);
        info.emplace_back("generator", CollapsedWhiteSpace(choices_.generator));
        edition_.layout.packageXml = PackageXml(BookTitle(), author);
    }

    ZipReader zip_;
    const BookChoices& choices_;
    EpubPackage package_;
    BookEdition edition_;
    std::map<std::string, std::string> chapterTitles_;
    std::map<std::string, size_t> pageOf_;
};

}  // namespace

BookEdition LayOutEpub(const std::string& bytes, const BookChoices& choices) {
    return EpubLayout(bytes, choices).Run();
}

bool ReadEpubMetadata(const std::string& bytes, EpubMetadata& metadata, std::string& reason) {
    ZipReader zip(bytes);
    EpubPackage package;
    EpubFault fault = EpubFault::Damaged;
    if (!ReadEpubPackage(zip, package, reason, fault)) return false;
    metadata = package.metadata;
    return true;
}

}  // namespace lumowriter
