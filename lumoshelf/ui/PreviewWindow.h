#pragma once

#include <QTextBrowser>
#include <QWidget>

#include "library/EditionPages.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// A page of an edition as text. The pages come from outside: nothing they name is loaded (no
// file, image, style sheet or address), and a link is never opened by the browser itself.
class EditionPageView : public QTextBrowser {
    Q_OBJECT
public:
    explicit EditionPageView(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
};

// Title ▸ Preview: an edition's pages with its table of contents beside them, read-only. Links
// inside the edition are followed; a link out of it is shown, not opened.
class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    PreviewWindow(const QString& title, EditionPreview preview, QWidget* parent = nullptr);

    size_t currentPage() const { return current_; }
    // What the line under the page says about the last link: where it leads, or why not.
    QString linkText() const;
    // Shows the page, at the anchor when one is given.
    void showPage(size_t index, const QString& anchor = {});
    // Follows a link of the page shown, as a click does.
    void followLink(const QString& href);

private:
    void showContentsEntry(QTreeWidgetItem* item);

    EditionPreview preview_;
    QTreeWidget* contents_;
    EditionPageView* page_;
    QLabel* link_;
    size_t current_ = 0;
};
