/*
 * Builds a reader edition from a source address. Crawl fetches the source and then each linked
 * page it accepts, and either lays out an EPUB book from the source or renders the pages it reads,
 * which PagesLayout joins into one layout for Write. queue_ keeps addresses in the order found,
 * names_ maps each address to its queue index, and pages_ holds rendered text under that index, so
 * link marks are resolved to packed page names only after all reading ends. Errors on the source
 * end the build; a failed later page is only left out. DescribeSource separately reads a title and
 * author from source bytes.
 */
#include "lumowriter/EditionBuild.h"

#include <cctype>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>

#include "lumowriter/EditionPacker.h"
#include "lumowriter/EpubEdition.h"
#include "lumowriter/HtmlPage.h"
#include "lumowriter/LinkPattern.h"
#include "lumowriter/MakeLumoEBook.h"
#include "lumowriter/ReaderCharacters.h"
#include "lumowriter/SourceFetcher.h"
#include "lumowriter/SourceKind.h"

namespace lumowriter {
namespace {

// Links deep into a large site stop being followed here.
constexpr size_t kMostPages = 1000;
// A longer link is no address of a page worth following.
constexpr size_t kLongestLink = 8 * 1024;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string LastSegment(const std::string& url) {
    const std::string path = DecodedUrlPath(url);
    // With no '/', find_last_of gives npos and npos + 1 wraps to 0, so the whole path is returned.
    return path.substr(path.find_last_of('/') + 1);
}

// Makes every text of the layout fit the reader's fonts; the number of characters changed.
std::size_t FitLayout(EditionLayout& layout) {
    std::size_t changed = 0;
    // changed accumulates through every call, so the result counts the info values and all pages
    // together.
    for (auto& [name, value] : layout.info) value = FitReaderCharacters(value, changed);
    for (EditionEntry& page : layout.contents)
        page.data = FitReaderCharacters(page.data, changed, TextKind::Html);
    return changed;
}

std::string Field(const EditionInfo& info, const std::string& name) {
    // The first matching key wins; a missing key gives an empty string.
    for (const auto& [key, value] : info)
        if (key == name) return value;
    return {};
}

struct QueuedPage {
    std::string url;
    // Link hops from the source, which is depth 0.
    int depth = 0;
};

class Crawl {
public:
    // request and callbacks are held by reference and must outlive the Crawl; the fetcher's
    // activity callback reports progress at position 0.
    Crawl(const EditionRequest& request, const EditionCallbacks& callbacks)
        : request_(request),
          callbacks_(callbacks),
          fetcher_(
              request.proxy, callbacks.credentials, [this] { Progress(0); },
              FetchLimits{std::chrono::seconds(30), request.stallLimit, request.pageLimit,
                          request.stop}) {}

    int Run() {
        // The pattern is compiled before anything is fetched, so a bad pattern fails without
        // reading the source.
        if (!request_.subExpression.empty()) {
            subExpression_ = LinkPattern::Compile(request_.subExpression);
            if (!subExpression_)
                return Fail(LUMOEBOOK_BAD_ARGUMENTS, "The links to follow, \"" +
                                                         request_.subExpression +
                                                         "\", are no regular expression.");
        }
        Enqueue(request_.source, 0);
        // queue_ grows during the loop as rendering queues links, so it is walked by index with
        // its size checked on every pass.
        for (size_t index = 0; index < queue_.size(); ++index) {
            if (request_.stop && request_.stop->load()) return LUMOEBOOK_STOPPED;
            const int result = ReadPage(index);
            if (result == LUMOEBOOK_STOPPED) return result;
            // Only a failure on the source ends the build; a later page that fails is skipped,
            // apart from a stop.
            if (index == 0 && result != LUMOEBOOK_OK) return result;
            // An EPUB source sets book_ while the first page is read, and the book is written at
            // once.
            if (book_) return Write(*book_);
        }
        return Write(PagesLayout());
    }
    const BuildReport& Report() const { return report_; }

private:
    void Progress(int position) {
        if (callbacks_.progress)
            callbacks_.progress(static_cast<int>(queue_.size()), position, status_);
    }
    // What is being done goes with the progress; what came of it is the status line.
    void Doing(const std::string& text) {
        status_ = text;
        Progress(0);
    }
    void Tell(const std::string& text) {
        if (callbacks_.status) callbacks_.status(text);
    }
    size_t Enqueue(const std::string& url, int depth) {
        // emplace keeps the first index given to an address, so a repeated link gets the index it
        // was given first and is queued once.
        const auto [known, added] = names_.emplace(url, queue_.size());
        if (added) queue_.push_back({url, depth});
        return known->second;
    }
    bool SameKind(const std::string& url) const {
        // A link must agree with the source both on being a web address and on having a file path;
        // e.g. from a file source no web link is followed.
        return IsWebUrl(url) == IsWebUrl(request_.source) &&
               FileUrlPath(url).empty() == FileUrlPath(request_.source).empty();
    }
    bool IsPage(const std::string& url) const {
        // Decided on the path as the system will see it: "key.txt%00.htm" is no page.
        const std::string path = DecodedUrlPath(url);
        if (HasControlBytes(path)) return false;
        // anyExtension takes every path that has no control bytes.
        if (request_.anyExtension) return true;
        const std::string name = path.substr(path.find_last_of('/') + 1);
        const std::string extension = Lower(std::filesystem::path(name).extension());
        for (const std::string& wanted : request_.pageExtensions)
            if (!wanted.empty() && extension.rfind(Lower(wanted), 0) == 0) return true;
        return false;
    }
    // Tells whether a link on a page at this depth belongs in the edition, queuing it when it is
    // new.
    bool Follows(const std::string& url, int depth) {
        if (!(request_.options & LUMOEBOOK_LINKS)) return false;
        // A known address is taken even past the depth or page limits, since it is already queued.
        if (names_.count(url)) return true;
        // With levels 1, a link on the source (depth 0) is queued at depth 1, but links on that
        // page are not, since 1 >= 1.
        if (depth >= request_.levels || queue_.size() >= kMostPages || url.size() > kLongestLink ||
            !SameKind(url) || !IsPage(url))
            return false;
        if (subExpression_ && !subExpression_->Search(url)) return false;
        Enqueue(url, depth + 1);
        return true;
    }

    int Fail(int result, const std::string& reason) {
        // Keeps the reason for the report and passes the result through, so a failed later page
        // also leaves its reason.
        report_.reason = reason;
        return result;
    }

    int ReadPage(size_t index) {
        // Copied out, as rendering below may add to queue_.
        const QueuedPage page = queue_[index];
        Doing("Reading " + page.url);
        FetchedPage fetched = fetcher_.Fetch(page.url);
        if (fetched.result != LUMOEBOOK_OK) return Fail(fetched.result, fetched.failure);
        const SourceKind kind =
            TellSourceKind(fetched.body, fetched.contentType, LastSegment(fetched.url));
        // A linked page that is no page of ours is left out; only the source may be a book.
        if (kind.kind == SourceKind::Refused) return Fail(LUMOEBOOK_NOT_A_DOCUMENT, kind.reason);
        if (kind.kind == SourceKind::Epub) {
            // An EPUB met through a link is left out with no reason recorded.
            if (index != 0) return LUMOEBOOK_NOT_A_DOCUMENT;
            return ReadBook(fetched.body);
        }
        // A title in the request overrides any title found in the page.
        std::string title = request_.title;
        if (kind.kind == SourceKind::Text) {
            std::string text, problem;
            if (!DecodeText(fetched.body, kind.encoding, text, problem))
                return Fail(LUMOEBOOK_NOT_A_DOCUMENT, problem + " " + kConvertibleSources);
            if (title.empty()) title = LastSegment(page.url);
            pages_.emplace(index, RenderPlainText(text, title));
        } else {
            std::string text, problem;
            // A page read whole in its encoding; one with stray bytes is left to the parser, as a
            // browser shows it.
            const bool decoded = kind.kind == SourceKind::Html &&
                                 DecodeText(fetched.body, kind.encoding, text, problem);
            const HtmlPage html(
                decoded ? text : fetched.body, fetched.url,
                kind.kind == SourceKind::Xhtml ? HtmlPage::Markup::Xhtml : HtmlPage::Markup::Html,
                decoded ? "UTF-8" : kind.encoding);
            // The raw body is not needed once the page is parsed, so its memory is freed before
            // rendering.
            fetched.body.clear();
            if (!html.Parsed()) return Fail(LUMOEBOOK_UNREADABLE, html.Problem());
            // A page with frames gives no reason; on the source it ends the build.
            if (html.HasFrames()) return LUMOEBOOK_FRAMES;
            if (title.empty()) title = html.Title();
            if (title.empty()) title = LastSegment(page.url);
            // Links found while rendering are judged by Follows at this page's depth, which queues
            // the new ones.
            pages_.emplace(index, html.Render(title, request_.options, [&](const std::string& url) {
                return Follows(url, page.depth);
            }));
        }
        // The source's title becomes the edition's title.
        if (index == 0) editionTitle_ = title;
        Tell("Read " + fetched.url);
        Progress(static_cast<int>(index) + 1);
        return LUMOEBOOK_OK;
    }

    int ReadBook(const std::string& bytes) {
        BookChoices choices;
        choices.title = request_.title;
        choices.author = request_.author;
        choices.identifier = Identifier();
        choices.generator = request_.generator;
        choices.options = request_.options;
        choices.stop = request_.stop;
        // Progress from the EPUB layout is forwarded as it comes, without status_.
        choices.progress = [this](int range, int position, const std::string& status) {
            if (callbacks_.progress) callbacks_.progress(range, position, status);
        };
        BookEdition book = LayOutEpub(bytes, choices);
        if (book.result != LUMOEBOOK_OK) return Fail(book.result, book.reason);
        book_ = std::move(book.layout);
        return LUMOEBOOK_OK;
    }

    std::string Identifier() const {
        return request_.identifier.empty()
                   ? std::filesystem::path(request_.outputPath).stem().string()
                   : request_.identifier;
    }

    // Link marks become links to the packed pages (at the anchor the link names), or plain text
    // where a page was not read.
    std::string WithLinks(const std::string& page) const {
        return ResolveLinkMarks(page, [this](const std::string& url) {
            // The fragment is split off only to find the page; e.g. a link ending "#c" to the page
            // at index 3 becomes EditionPageName(3) followed by "#c".
            const size_t hash = url.find('#');
            const auto target = names_.find(url.substr(0, hash));
            // An address never queued, or queued but not read, gives an empty string, which leaves
            // the mark as plain text.
            if (target == names_.end() || !pages_.count(target->second)) return std::string();
            return EditionPageName(target->second) +
                   (hash == std::string::npos ? std::string() : url.substr(hash));
        });
    }

    EditionLayout PagesLayout() {
        EditionLayout layout;
        const std::string author = CollapsedWhiteSpace(request_.author);
        editionTitle_ = CollapsedWhiteSpace(editionTitle_);
        layout.info = {{"Title", editionTitle_},
                       {"Author", author},
                       {"url", "ebook:" + Identifier()},
                       {"generator", CollapsedWhiteSpace(request_.generator)}};
        // pages_ is ordered by index, so the source comes first; each page's text is cleared once
        // its linked copy is in the layout.
        for (auto& [index, page] : pages_) {
            layout.contents.push_back({EditionPageName(index), WithLinks(page)});
            page.clear();
        }
        return layout;
    }

    int Write(EditionLayout layout) {
        // Fitting runs first, so the package XML gets the fitted title and author.
        report_.changedCharacters = FitLayout(layout);
        layout.packageXml = PackageXml(Field(layout.info, "Title"), Field(layout.info, "Author"));
        if (report_.changedCharacters > 0)
            Tell(std::to_string(report_.changedCharacters) +
                 " characters that the reader's fonts do not hold were written in letters they "
                 "hold.");
        status_ = "Writing " + request_.outputPath;
        // Writing reports the position as the full queue size.
        Progress(static_cast<int>(queue_.size()));
        std::string error;
        if (!WriteEdition(layout, request_.outputPath, error))
            return Fail(LUMOEBOOK_WRITE_FAILED, error);
        return LUMOEBOOK_OK;
    }

    const EditionRequest& request_;
    const EditionCallbacks& callbacks_;
    SourceFetcher fetcher_;
    std::optional<LinkPattern> subExpression_;
    std::deque<QueuedPage> queue_;
    // Address to queue index, for every address ever queued.
    std::map<std::string, size_t> names_;
    // Queue index to rendered text, only for pages that were read.
    std::map<size_t, std::string> pages_;
    std::string status_;
    std::string editionTitle_;
    std::optional<EditionLayout> book_;
    BuildReport report_;
};

}  // namespace

int BuildEdition(const EditionRequest& request, const EditionCallbacks& callbacks,
                 BuildReport* report) {
    Crawl crawl(request, callbacks);
    const int result = crawl.Run();
    // The report is copied out on failure too, so its reason can be shown.
    if (report) *report = crawl.Report();
    return result;
}

bool DescribeSource(const std::string& bytes, const std::string& contentType,
                    const std::string& name, std::string& title, std::string& author) {
    const SourceKind kind = TellSourceKind(bytes, contentType, name);
    std::string reason;
    std::size_t changed = 0;
    switch (kind.kind) {
        case SourceKind::Epub: {
            EpubMetadata metadata;
            if (!ReadEpubMetadata(bytes, metadata, reason)) return false;
            // The count of changed characters is not reported by this function.
            title = FitReaderCharacters(metadata.title, changed);
            author = FitReaderCharacters(metadata.authors, changed);
            return true;
        }
        case SourceKind::Html:
        case SourceKind::Xhtml: {
            const HtmlPage page(
                bytes, "file:///" + name,
                kind.kind == SourceKind::Xhtml ? HtmlPage::Markup::Xhtml : HtmlPage::Markup::Html,
                kind.kind == SourceKind::Html ? kind.encoding : "");
            title = FitReaderCharacters(page.Title(), changed);
            // The title is set before the parse result is checked, so a false return may still
            // leave a title.
            return page.Parsed();
        }
        case SourceKind::Text:
            // Plain text gives neither title nor author; both are left as they were.
            return true;
        case SourceKind::Refused:
            return false;
    }
    // Reached only for a value outside the listed kinds.
    return false;
}

}  // namespace lumowriter
