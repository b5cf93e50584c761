/*
 * Shows an edition's pages in a read-only browser next to a tree of its table of contents. The
 * browser loads nothing a page names, and it does not follow links by itself. A click on a
 * contents entry or on a link in the page goes to followLink. followLink asks ResolvePageLink
 * where the href leads from current_, then either shows that page at its anchor or explains in the
 * line under the page why the link is not followed. current_ and the HTML in the browser stay in
 * step through showPage.
 */
#include "ui/PreviewWindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <vector>

#include "widgets/TextConversion.h"

namespace {
// The role under which each contents item keeps its link target.
constexpr int kTargetRole = Qt::UserRole;
}

// With openLinks off, a click reaches anchorClicked instead of making the browser navigate.
EditionPageView::EditionPageView(QWidget* parent) : QTextBrowser(parent) {
    setObjectName("previewPage");
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
}

// Returns an empty value for every type and name, so images, style sheets and other resources
// never load.
QVariant EditionPageView::loadResource(int, const QUrl&) { return {}; }

PreviewWindow::PreviewWindow(const QString& title, EditionPreview preview, QWidget* parent)
    : QWidget(parent, Qt::Window),
      preview_(std::move(preview)),
      contents_(new QTreeWidget(this)),
      page_(new EditionPageView(this)),
      link_(new QLabel(this)) {
    setObjectName("previewWindow");
    // The window deletes itself when closed, so any pointer to it is dangling after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Preview: %1").arg(title));
    contents_->setObjectName("previewContents");
    contents_->setHeaderLabel(tr("Contents"));
    contents_->header()->setStretchLastSection(true);
    contents_->setAccessibleName(tr("Table of contents"));
    page_->setAccessibleName(tr("Page"));
    link_->setObjectName("previewLink");
    link_->setTextFormat(Qt::PlainText);
    link_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The contents entries in their nesting: each under the last entry one level up.
    std::vector<QTreeWidgetItem*> parents;
    // parents[d] is the last item seen at depth d. A depth deeper than the stack allows is
    // clamped, so the entry hangs under the last item instead of skipping levels. For depths 0, 1,
    // 1, 0 this gives A, then B under A, C under A, then a new top-level item.
    for (const EditionContentsEntry& entry : preview_.contents) {
        const size_t depth = std::min(size_t(entry.depth), parents.size());
        parents.resize(depth);
        auto* item =
            depth == 0 ? new QTreeWidgetItem(contents_) : new QTreeWidgetItem(parents.back());
        item->setText(0, toQString(entry.label));
        item->setData(0, kTargetRole, toQString(entry.target));
        parents.push_back(item);
    }
    contents_->expandAll();

    auto* splitter = new QSplitter(this);
    splitter->addWidget(contents_);
    splitter->addWidget(page_);
    // Index 1 is the page, which takes three parts of any extra width for each part the contents
    // get.
    splitter->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(link_);
    resize(900, 640);

    connect(contents_, &QTreeWidget::itemActivated, this, &PreviewWindow::showContentsEntry);
    connect(contents_, &QTreeWidget::itemClicked, this, &PreviewWindow::showContentsEntry);
    connect(page_, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { followLink(url.toString()); });
    connect(page_, qOverload<const QUrl&>(&QTextBrowser::highlighted), this,
            [this](const QUrl& url) {
                // highlighted sends an empty URL when the pointer leaves a link; that is ignored,
                // so the line keeps the last address.
                if (!url.isEmpty()) link_->setText(url.toString());
            });
    // With no pages, showPage returns at once and the browser stays empty.
    showPage(0);
}

QString PreviewWindow::linkText() const { return link_->text(); }

// An index past the last page is ignored. The HTML is reloaded only for a new index or an empty
// document; the empty check is what lets the first call load page 0 while current_ is already 0. A
// link within the same page only scrolls. With no anchor, the view goes to the top.
void PreviewWindow::showPage(size_t index, const QString& anchor) {
    if (index >= preview_.pages.size()) return;
    if (index != current_ || page_->document()->isEmpty()) {
        current_ = index;
        page_->setHtml(toQString(preview_.pages[index].html));
    }
    if (anchor.isEmpty())
        page_->verticalScrollBar()->setValue(0);
    else
        page_->scrollToAnchor(anchor);
}

void PreviewWindow::followLink(const QString& href) {
    // Only a Page result changes the page and clears the line. Outside and Missing leave the page
    // as it is and say why in the line.
    const PageLink link = ResolvePageLink(preview_, current_, toBytes(href));
    switch (link.kind) {
        case PageLink::Page:
            link_->clear();
            showPage(link.page, toQString(link.anchor));
            break;
        case PageLink::Outside:
            link_->setText(tr("A link out of the book, not opened: %1").arg(href));
            break;
        case PageLink::Missing:
            link_->setText(
                tr("This link leads to a page that the edition does not hold: %1").arg(href));
            break;
    }
}

// The guard skips a null item; otherwise the item's stored target is followed like a link in the
// page.
void PreviewWindow::showContentsEntry(QTreeWidgetItem* item) {
    if (item) followLink(item->data(0, kTargetRole).toString());
}
