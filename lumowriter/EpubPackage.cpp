/*
 * Reads the structure of an EPUB zip into an EpubPackage. The steps run in a fixed order: check
 * the mimetype entry, find the package document through the container file, read its manifest,
 * metadata and spine, refuse the book when needed entries are encrypted, and read a table of
 * contents. Each step uses paths that the one before it found. The first failure stops the run and
 * leaves a message and an EpubFault. ResolveBookPath turns an href, relative to the entry that
 * holds it, into a path inside the zip; the reader uses it for every reference.
 */
#include "lumowriter/EpubPackage.h"

#include <map>
#include <set>

#include "lumowriter/BookXml.h"
#include "lumowriter/HtmlPage.h"
#include "lumowriter/Isbn.h"
#include "lumowriter/SourceFetcher.h"

namespace lumowriter {
namespace {

constexpr const char* kContainerPath = "META-INF/container.xml";
constexpr const char* kEncryptionPath = "META-INF/encryption.xml";
constexpr const char* kEpubMimetype = "application/epub+zip";
// Font obfuscation hides fonts from copying, not the text: such a book reads as any other.
const std::set<std::string> kFontObfuscation = {"http://www.idpf.org/2008/embedding",
                                                "http://ns.adobe.com/pdf/enc#RC"};

struct ManifestItem {
    std::string path;
    std::string mediaType;
    std::string properties;
};

// The trailing slash is kept, so "OEBPS/content.opf" gives "OEBPS/"; a path without a slash gives
// "".
std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Looks only at direct element children, compared by LocalName, in document order; a null node
// gives none.
std::vector<const xmlNode*> Children(const xmlNode* node, const char* name) {
    std::vector<const xmlNode*> found;
    if (!node) return found;
    for (const xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && LocalName(child) == name) found.push_back(child);
    return found;
}

const xmlNode* Child(const xmlNode* node, const char* name) {
    const auto found = Children(node, name);
    return found.empty() ? nullptr : found.front();
}

// Searches depth-first in document order below node, not node itself, and returns the first match.
const xmlNode* Descendant(const xmlNode* node, const char* name) {
    for (const xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (LocalName(child) == name) return child;
        if (const xmlNode* found = Descendant(child, name)) return found;
    }
    return nullptr;
}

// words is a list separated by spaces, tabs or line breaks, and only a whole token matches: "nav
// cover-image" holds "nav", "navx" does not.
bool HasWord(const std::string& words, const std::string& word) {
    size_t start = 0;
    while (start < words.size()) {
        size_t end = words.find_first_of(" \t\r\n", start);
        if (end == std::string::npos) end = words.size();
        if (words.compare(start, end - start, word) == 0 && end - start == word.size()) return true;
        start = end + 1;
    }
    return false;
}

std::string Text(const xmlNode* node) { return node ? CollapsedWhiteSpace(TextOf(node)) : ""; }

class PackageReader {
public:
    // The reader keeps references to the zip and the package, so both must outlive it.
    PackageReader(ZipReader& zip, EpubPackage& package) : zip_(zip), package_(package) {}

    bool Read() {
        // The order matters. The container gives packagePath_; the package document gives the
        // manifest, the nav and NCX paths and the spine; the encryption check needs all of them. A
        // table of contents that cannot be read does not fail the book.
        if (!CheckMimetype() || !ReadContainer() || !ReadPackageDocument() || !CheckEncryption())
            return false;
        ReadTableOfContents();
        return true;
    }
    const std::string& Problem() const { return problem_; }
    EpubFault Fault() const { return fault_; }

private:
    // Returns false so that callers can write return Fail(...); the fault is Damaged unless a
    // caller names another.
    bool Fail(const std::string& problem, EpubFault fault = EpubFault::Damaged) {
        problem_ = problem;
        fault_ = fault;
        return false;
    }

    // An XML entry of the book, parsed; what names it in a message is `role`.
    XmlDocument ReadEntry(const std::string& path, const std::string& role) {
        // On failure this returns null after Fail has recorded the reason.
        std::optional<std::string> bytes = zip_.Read(path);
        if (!bytes) {
            Fail("Its " + role + " cannot be read. " + zip_.Problem());
            return nullptr;
        }
        ParsedMarkup parsed = ReadXml(*bytes, "book:///" + path);
        if (!parsed.doc)
            Fail("Its " + role + " \"" + path + "\" cannot be read. " + parsed.problem);
        return std::move(parsed.doc);
    }

    bool CheckMimetype() {
        if (!zip_.Has("mimetype"))
            return Fail("It has no \"mimetype\" file, so it is no EPUB book or a damaged one.");
        std::optional<std::string> mimetype = zip_.Read("mimetype");
        if (!mimetype) return Fail(zip_.Problem());
        // Collapsing white space accepts a trailing line break in the mimetype entry. The message
        // quotes at most 80 bytes of it.
        if (CollapsedWhiteSpace(*mimetype) != kEpubMimetype)
            return Fail("Its \"mimetype\" file says \"" +
                        CollapsedWhiteSpace(mimetype->substr(0, 80)) + "\", not \"" +
                        kEpubMimetype + "\", so it is no EPUB book.");
        return true;
    }

    bool ReadContainer() {
        if (!zip_.Has(kContainerPath))
            return Fail(std::string("It has no \"") + kContainerPath +
                        "\", which names the book's package document.");
        const XmlDocument container = ReadEntry(kContainerPath, "container");
        if (!container) return false;
        const xmlNode* rootfiles = Descendant(xmlDocGetRootElement(container.get()), "rootfiles");
        // The first rootfile whose media type is empty or the package type is used; any other
        // rootfile is skipped.
        for (const xmlNode* rootfile : Children(rootfiles, "rootfile")) {
            const std::string mediaType = AttributeOf(rootfile, "media-type");
            if (!mediaType.empty() && mediaType != "application/oebps-package+xml") continue;
            BookTarget target;
            // full-path is resolved from the book's root. A path that climbs above the root, names
            // another scheme or comes out empty is refused.
            if (!ResolveBookPath("", AttributeOf(rootfile, "full-path"), target) ||
                target.path.empty())
                return Fail("Its container names the package document \"" +
                            AttributeOf(rootfile, "full-path") + "\", outside the book.");
            packagePath_ = target.path;
            return true;
        }
        return Fail("Its container names no package document.");
    }

    bool ReadPackageDocument() {
        if (!zip_.Has(packagePath_))
            return Fail("Its package document \"" + packagePath_ + "\" is missing from it.");
        const XmlDocument opf = ReadEntry(packagePath_, "package document");
        if (!opf) return false;
        const xmlNode* root = xmlDocGetRootElement(opf.get());
        if (!root || LocalName(root) != "package")
            return Fail("Its package document \"" + packagePath_ + "\" is not one.");
        // The manifest is read first because the spine looks its items up by id.
        ReadManifest(Child(root, "manifest"));
        ReadMetadata(Child(root, "metadata"));
        return ReadSpine(Child(root, "spine"));
    }

    void ReadManifest(const xmlNode* manifest) {
        for (const xmlNode* item : Children(manifest, "item")) {
            BookTarget target;
            // An item whose href names another scheme or climbs above the root is dropped. With
            // duplicate ids, the first item is kept.
            if (!ResolveBookPath(packagePath_, AttributeOf(item, "href"), target)) continue;
            ManifestItem entry{target.path, AttributeOf(item, "media-type"),
                               AttributeOf(item, "properties")};
            // The first item whose properties include "nav" becomes the navigation document.
            if (HasWord(entry.properties, "nav") && navPath_.empty()) navPath_ = entry.path;
            manifest_.emplace(AttributeOf(item, "id"), entry);
        }
    }

    // Refinements of EPUB 3: <meta refines="#id" property="...">value</meta>.
    std::map<std::string, std::map<std::string, std::string>> Refinements(const xmlNode* metadata) {
        std::map<std::string, std::map<std::string, std::string>> refined;
        for (const xmlNode* meta : Children(metadata, "meta")) {
            const std::string refines = AttributeOf(meta, "refines");
            // Only the "#id" form counts. For each id, the first value given for each property is
            // kept.
            if (refines.size() < 2 || refines.front() != '#') continue;
            refined[refines.substr(1)].emplace(AttributeOf(meta, "property"), Text(meta));
        }
        return refined;
    }

    void ReadMetadata(const xmlNode* metadata) {
        EpubMetadata& out = package_.metadata;
        const auto refined = Refinements(metadata);
        auto refinement = [&](const xmlNode* node, const char* property) {
            const auto byId = refined.find(AttributeOf(node, "id"));
            if (byId == refined.end()) return std::string();
            const auto value = byId->second.find(property);
            return value == byId->second.end() ? std::string() : value->second;
        };

        // The first title is taken, unless a title refined as "main" comes up, which replaces it
        // and ends the search: titles A, B (main) give B.
        for (const xmlNode* title : Children(metadata, "title")) {
            if (out.title.empty() || refinement(title, "title-type") == "main")
                out.title = Text(title);
            if (refinement(title, "title-type") == "main") break;
        }

        std::vector<std::string> writers, others;
        for (const xmlNode* creator : Children(metadata, "creator")) {
            // The role comes from the role attribute, else from a refinement. No role or "aut"
            // makes a writer. Other creators are used only when there are no writers, and names
            // are joined as "A & B".
            std::string role = AttributeOf(creator, "role");
            if (role.empty()) role = refinement(creator, "role");
            const std::string name = Text(creator);
            if (name.empty()) continue;
            (role.empty() || role == "aut" ? writers : others).push_back(name);
        }
        if (writers.empty()) writers = others;
        for (const std::string& writer : writers)
            out.authors += (out.authors.empty() ? "" : " & ") + writer;

        std::string unmarkedIsbn;
        for (const xmlNode* identifier : Children(metadata, "identifier")) {
            std::string value = Text(identifier);
            // An ISBN is marked by a "urn:isbn:" or "isbn:" prefix in any case, which is stripped,
            // by a scheme starting with ISBN, or by the identifier-type refinement "15". The first
            // valid marked ISBN wins; otherwise the first valid unmarked one is used.
            const std::string lower = [&] {
                std::string text = value;
                for (char& c : text)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                return text;
            }();
            bool marked = false;
            for (const char* prefix : {"urn:isbn:", "isbn:"}) {
                if (lower.rfind(prefix, 0) == 0) {
                    value = value.substr(std::string(prefix).size());
                    marked = true;
                }
            }
            std::string scheme = AttributeOf(identifier, "scheme");
            for (char& c : scheme)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            marked = marked || scheme.rfind("ISBN", 0) == 0 ||
                     refinement(identifier, "identifier-type") == "15";
            const std::string isbn = ValidIsbn(value);
            if (isbn.empty()) continue;
            if (marked) {
                out.isbn = isbn;
                break;
            }
            if (unmarkedIsbn.empty()) unmarkedIsbn = isbn;
        }
        if (out.isbn.empty()) out.isbn = unmarkedIsbn;

        // Each takes the first such element, and is empty when there is none.
        out.publisher = Text(Child(metadata, "publisher"));
        out.genre = Text(Child(metadata, "subject"));
        out.language = Text(Child(metadata, "language"));
        // The first date is taken, unless one with event "publication" comes up, which replaces it
        // and ends the search.
        for (const xmlNode* date : Children(metadata, "date")) {
            const std::string event = AttributeOf(date, "event");
            if (out.date.empty() || event == "publication") out.date = Text(date);
            if (event == "publication") break;
        }
    }

    bool ReadSpine(const xmlNode* spine) {
        if (!spine)
            return Fail("Its package document has no spine, which gives the reading order.");
        // The spine's toc attribute names the NCX by its manifest id.
        const auto ncx = manifest_.find(AttributeOf(spine, "toc"));
        if (ncx != manifest_.end()) ncxPath_ = ncx->second.path;
        std::vector<SpineItem> aside;
        for (const xmlNode* itemref : Children(spine, "itemref")) {
            const std::string idref = AttributeOf(itemref, "idref");
            const auto item = manifest_.find(idref);
            // An idref not in the manifest, or a chapter missing from the zip, makes the whole
            // book unreadable.
            if (item == manifest_.end())
                return Fail("Its spine names the item \"" + idref +
                            "\", which the package document does not list.");
            if (!zip_.Has(item->second.path))
                return Fail("The chapter \"" + item->second.path +
                            "\" that its spine names is missing from it.");
            SpineItem entry{item->second.path, item->second.mediaType,
                            AttributeOf(itemref, "linear") != "no"};
            (entry.linear ? package_.spine : aside).push_back(entry);
        }
        // Items marked linear="no" go to the end in their own order: a, b (no), c gives a, c, b.
        package_.spine.insert(package_.spine.end(), aside.begin(), aside.end());
        if (package_.spine.empty()) return Fail("Its spine lists no chapters.");
        return true;
    }

    // A book whose chapters are encrypted is protected by DRM; obfuscated fonts alone are not.
    bool CheckEncryption() {
        if (!zip_.Has(kEncryptionPath)) return true;
        const XmlDocument encryption = ReadEntry(kEncryptionPath, "encryption list");
        if (!encryption) return false;
        std::set<std::string> needed{packagePath_, navPath_, ncxPath_};
        for (const SpineItem& item : package_.spine) needed.insert(item.path);
        for (const xmlNode* data :
             Children(xmlDocGetRootElement(encryption.get()), "encrypteddata")) {
            const xmlNode* method = Child(data, "encryptionmethod");
            const std::string algorithm = method ? AttributeOf(method, "algorithm") : "";
            const xmlNode* reference = Descendant(data, "cipherreference");
            BookTarget target;
            if (!reference || !ResolveBookPath("", AttributeOf(reference, "uri"), target)) continue;
            if (kFontObfuscation.count(algorithm) && !needed.count(target.path)) continue;
            if (needed.count(target.path))
                return Fail("It is protected by DRM: its content (\"" + target.path +
                                "\") is encrypted. Only books without copy protection can be "
                                "converted.",
                            EpubFault::Protected);
        }
        return true;
    }

    void ReadTableOfContents() {
        // The navigation document is tried first; the NCX is tried only when the navigation
        // document gives no entries.
        if (!navPath_.empty() && zip_.Has(navPath_)) {
            const XmlDocument nav = ReadNavigation(navPath_);
            if (nav) {
                if (const xmlNode* list = TocList(xmlDocGetRootElement(nav.get())))
                    package_.toc = NavEntries(list);
            }
        }
        if (package_.toc.empty() && !ncxPath_.empty() && zip_.Has(ncxPath_)) {
            const XmlDocument ncx = ReadEntry(ncxPath_, "table of contents");
            if (ncx)
                package_.toc = NcxEntries(Descendant(xmlDocGetRootElement(ncx.get()), "navmap"));
        }
        // A table of contents that cannot be read leaves the book without one, not unreadable.
        problem_.clear();
    }

    XmlDocument ReadNavigation(const std::string& path) {
        // An entry that cannot be read gives null without a message. XML that is malformed is
        // parsed again as HTML in UTF-8.
        std::optional<std::string> bytes = zip_.Read(path);
        if (!bytes) return nullptr;
        ParsedMarkup parsed = ReadXml(*bytes, "book:///" + path);
        if (parsed.malformed) parsed = ReadHtml(*bytes, "book:///" + path, "UTF-8");
        return std::move(parsed.doc);
    }

    // The navigation document's table of contents: the <ol> of <nav epub:type="toc">, else of the
    // first <nav>.
    const xmlNode* TocList(const xmlNode* node) {
        // A stack walk, with children pushed in reverse, visits nodes in document order and does
        // not descend into a nav. The first nav seen is the fallback.
        const xmlNode* first = nullptr;
        std::vector<const xmlNode*> pending{node};
        while (!pending.empty()) {
            const xmlNode* current = pending.back();
            pending.pop_back();
            if (!current) continue;
            if (current->type == XML_ELEMENT_NODE && LocalName(current) == "nav") {
                const bool toc = HasWord(AttributeOf(current, "type"), "toc") ||
                                 AttributeOf(current, "role") == "doc-toc";
                if (toc) return Descendant(current, "ol");
                if (!first) first = current;
                continue;
            }
            std::vector<const xmlNode*> children;
            for (const xmlNode* child = current->children; child; child = child->next)
                children.push_back(child);
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
        return first ? Descendant(first, "ol") : nullptr;
    }

    std::vector<TocEntry> NavEntries(const xmlNode* list) {
        std::vector<TocEntry> entries;
        // The label comes from <a>, else from <span>; only <a> gives a target, whose path stays
        // empty when its href cannot be resolved. An item with neither a label nor children is
        // dropped.
        for (const xmlNode* item : Children(list, "li")) {
            TocEntry entry;
            const xmlNode* link = Child(item, "a");
            const xmlNode* label = link ? link : Child(item, "span");
            entry.label = Text(label);
            if (link) ResolveBookPath(navPath_, AttributeOf(link, "href"), entry.target);
            if (const xmlNode* nested = Child(item, "ol")) entry.children = NavEntries(nested);
            if (!entry.label.empty() || !entry.children.empty())
                entries.push_back(std::move(entry));
        }
        return entries;
    }

    std::vector<TocEntry> NcxEntries(const xmlNode* parent) {
        std::vector<TocEntry> entries;
        // Nested navPoints sit directly inside their parent, so the recursion uses the point
        // itself as the next parent.
        for (const xmlNode* point : Children(parent, "navpoint")) {
            TocEntry entry;
            entry.label = Text(Descendant(Child(point, "navlabel"), "text"));
            if (const xmlNode* content = Child(point, "content"))
                ResolveBookPath(ncxPath_, AttributeOf(content, "src"), entry.target);
            entry.children = NcxEntries(point);
            if (!entry.label.empty() || !entry.children.empty())
                entries.push_back(std::move(entry));
        }
        return entries;
    }

    ZipReader& zip_;
    EpubPackage& package_;
    std::string packagePath_, navPath_, ncxPath_;
    std::map<std::string, ManifestItem> manifest_;
    std::string problem_;
    EpubFault fault_ = EpubFault::Damaged;
};

}  // namespace

bool ResolveBookPath(const std::string& base, const std::string& href, BookTarget& target) {
    target = {};
    const size_t hash = href.find('#');
    const std::string path = href.substr(0, hash);
    if (hash != std::string::npos) target.fragment = PercentDecoded(href.substr(hash + 1));
    const size_t colon = path.find(':');
    if (colon != std::string::npos && path.find('/') > colon) return false;  // another scheme
    std::string joined = PercentDecoded(path);
    // A leading "/" means the book's root, an empty path means the base entry itself, and anything
    // else is relative to the base's folder.
    if (!joined.empty() && joined.front() == '/') {
        joined.erase(0, 1);
    } else if (path.empty()) {
        joined = base;  // "#note" names a place in the entry itself
    } else {
        joined = Folder(base) + joined;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty parts and "." are dropped, and ".." removes the last part. Base "OEBPS/text/ch1.xhtml"
    // with "../img/a.png#x" gives "OEBPS/img/a.png" with fragment "x". Climbing above the root
    // fails.
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        const std::string part = joined.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    for (const std::string& part : parts) target.path += (target.path.empty() ? "" : "/") + part;
    return true;
}

bool ReadEpubPackage(ZipReader& zip, EpubPackage& package, std::string& problem, EpubFault& fault) {
    // A zip that already reports a problem counts as damaged, and no entry is read.
    if (!zip.Problem().empty()) {
        problem = zip.Problem();
        fault = EpubFault::Damaged;
        return false;
    }
    PackageReader reader(zip, package);
    if (reader.Read()) return true;
    problem = reader.Problem();
    fault = reader.Fault();
    return false;
}

}  // namespace lumowriter
