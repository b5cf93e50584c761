#include "lumowriter/EditionBuild.h"

#include <cctype>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>

#include "lumowriter/EditionPacker.h"
#include "lumowriter/HtmlPage.h"
#include "lumowriter/LinkPattern.h"
#include "lumowriter/MakeLumoEBook.h"
#include "lumowriter/SourceFetcher.h"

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
    const std::string path = UrlPath(url);
    return path.substr(path.find_last_of('/') + 1);
}

bool IsPlainText(const FetchedPage& page) {
    if (!page.contentType.empty()) return Lower(page.contentType).rfind("text/plain", 0) == 0;
    const std::string extension = Lower(std::filesystem::path(LastSegment(page.url)).extension());
    return extension == ".txt" || extension == ".text";
}

std::string PageName(size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "page%04zu.html", index + 1);
    return name;
}

struct QueuedPage {
    std::string url;
    int depth = 0;
};

class Crawl {
public:
    Crawl(const EditionRequest& request, const EditionCallbacks& callbacks)
        : request_(request),
          callbacks_(callbacks),
          fetcher_(
              request.proxy, callbacks.credentials, [this] { Report(0); },
              FetchLimits{std::chrono::seconds(30), request.stallLimit, request.pageLimit,
                          request.stop}) {}

    int Run() {
        if (!request_.subExpression.empty()) {
            subExpression_ = LinkPattern::Compile(request_.subExpression);
            if (!subExpression_) return LUMOEBOOK_BAD_ARGUMENTS;
        }
        Enqueue(request_.source, 0);
        for (size_t index = 0; index < queue_.size(); ++index) {
            if (request_.stop && request_.stop->load()) return LUMOEBOOK_STOPPED;
            const int result = ReadPage(index);
            if (result == LUMOEBOOK_STOPPED) return result;
            if (index == 0 && result != LUMOEBOOK_OK) return result;
        }
        return Write();
    }

private:
    void Report(int position) {
        if (callbacks_.progress)
            callbacks_.progress(static_cast<int>(queue_.size()), position, status_);
    }
    // What is being done goes with the progress; what came of it is the status line.
    void Doing(const std::string& text) {
        status_ = text;
        Report(0);
    }
    void Tell(const std::string& text) {
        if (callbacks_.status) callbacks_.status(text);
    }
    size_t Enqueue(const std::string& url, int depth) {
        const auto [known, added] = names_.emplace(url, queue_.size());
        if (added) queue_.push_back({url, depth});
        return known->second;
    }
    bool SameKind(const std::string& url) const {
        return IsWebUrl(url) == IsWebUrl(request_.source) &&
               FileUrlPath(url).empty() == FileUrlPath(request_.source).empty();
    }
    bool IsPage(const std::string& url) const {
        // Decided on the path as the system will see it: "key.txt%00.htm" is no page.
        const std::string path = DecodedUrlPath(url);
        if (HasControlBytes(path)) return false;
        if (request_.anyExtension) return true;
        const std::string name = path.substr(path.find_last_of('/') + 1);
        const std::string extension = Lower(std::filesystem::path(name).extension());
        for (const std::string& wanted : request_.pageExtensions)
            if (!wanted.empty() && extension.rfind(Lower(wanted), 0) == 0) return true;
        return false;
    }
    bool Follows(const std::string& url, int depth) {
        if (!(request_.options & LUMOEBOOK_LINKS)) return false;
        if (names_.count(url)) return true;
        if (depth >= request_.levels || queue_.size() >= kMostPages || url.size() > kLongestLink ||
            !SameKind(url) || !IsPage(url))
            return false;
        if (subExpression_ && !subExpression_->Search(url)) return false;
        Enqueue(url, depth + 1);
        return true;
    }

    int ReadPage(size_t index) {
        const QueuedPage page = queue_[index];
        Doing("Reading " + page.url);
        const FetchedPage fetched = fetcher_.Fetch(page.url);
        if (fetched.result != LUMOEBOOK_OK) return fetched.result;
        std::string title = request_.title;
        if (IsPlainText(fetched)) {
            if (title.empty()) title = LastSegment(page.url);
            pages_.emplace(index, RenderPlainText(fetched.body, title));
        } else {
            const HtmlPage html(fetched.body, fetched.url);
            if (!html.Parsed()) return LUMOEBOOK_UNREADABLE;
            if (html.HasFrames()) return LUMOEBOOK_FRAMES;
            if (title.empty()) title = html.Title();
            if (title.empty()) title = LastSegment(page.url);
            pages_.emplace(index, html.Render(title, request_.options, [&](const std::string& url) {
                return Follows(url, page.depth);
            }));
        }
        if (index == 0) editionTitle_ = title;
        Tell("Read " + fetched.url);
        Report(static_cast<int>(index) + 1);
        return LUMOEBOOK_OK;
    }

    // Link marks become links to the packed pages, or plain text where a page was not read.
    std::string WithLinks(const std::string& page) const {
        std::string out;
        bool linkOpen = false;
        for (size_t i = 0; i < page.size(); ++i) {
            if (page[i] == kLinkOpen) {
                const size_t end = page.find(kLinkUrlEnd, i);
                const auto target = names_.find(page.substr(i + 1, end - i - 1));
                linkOpen = target != names_.end() && pages_.count(target->second);
                if (linkOpen) out += "<a href=\"" + PageName(target->second) + "\">";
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

    int Write() {
        EditionLayout layout;
        const std::string identifier =
            request_.identifier.empty() ? std::filesystem::path(request_.outputPath).stem().string()
                                        : request_.identifier;
        const std::string author = CollapsedWhiteSpace(request_.author);
        editionTitle_ = CollapsedWhiteSpace(editionTitle_);
        layout.info = {{"Title", editionTitle_},
                       {"Author", author},
                       {"url", "ebook:" + identifier},
                       {"generator", CollapsedWhiteSpace(request_.generator)}};
        for (const auto& [index, page] : pages_)
            layout.contents.push_back({PageName(index), WithLinks(page)});
        layout.packageXml = PackageXml(editionTitle_, author);
        status_ = "Writing " + request_.outputPath;
        Report(static_cast<int>(queue_.size()));
        std::string error;
        if (!WriteEdition(layout, request_.outputPath, error)) {
            std::error_code ignored;
            std::filesystem::remove(request_.outputPath, ignored);
            return LUMOEBOOK_WRITE_FAILED;
        }
        return LUMOEBOOK_OK;
    }

    const EditionRequest& request_;
    const EditionCallbacks& callbacks_;
    SourceFetcher fetcher_;
    std::optional<LinkPattern> subExpression_;
    std::deque<QueuedPage> queue_;
    std::map<std::string, size_t> names_;
    std::map<size_t, std::string> pages_;
    std::string status_;
    std::string editionTitle_;
};

}  // namespace

int BuildEdition(const EditionRequest& request, const EditionCallbacks& callbacks) {
    return Crawl(request, callbacks).Run();
}

}  // namespace lumowriter
