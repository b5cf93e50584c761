#pragma once

#include <string>
#include <vector>

// An edition's pages as a preview shows them: its HTML content entries in the edition's order and
// its table of contents. Reading only looks at the edition's own bytes; nothing a page names is
// fetched.
struct EditionPage {
    std::string name;  // the entry's name, "page0001.html"
    std::string title;
    std::string html;
};

struct EditionContentsEntry {
    std::string label;
    std::string target;  // a page's name, with "#anchor" where it names one
    int depth = 0;       // 0 for the top level
};

struct EditionPreview {
    std::vector<EditionPage> pages;
    // The "contents.html" page's nested list when the edition has one, else a line per page.
    std::vector<EditionContentsEntry> contents;
};

// Reads the edition at path. False with a sentence saying why when it is no edition or its
// pages cannot be read; entries are held to the file's length and to limits of their own.
bool ReadEditionPreview(const std::string& path, EditionPreview& preview, std::string& error);

// Where a link of a page leads: another page of the edition (with the anchor), a place in the
// page itself, or out of the edition.
struct PageLink {
    enum Kind { Page, Outside, Missing } kind = Missing;
    size_t page = 0;     // Page: its index
    std::string anchor;  // Page: empty for the page's top
};
PageLink ResolvePageLink(const EditionPreview& preview, size_t fromPage, const std::string& href);
