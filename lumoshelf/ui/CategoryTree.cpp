/*
 * Shows the category list as a tree whose items carry each category's id in their data, and turns
 * drops on it into changes of that list or into signals. reload rebuilds every item from the list
 * and restores expansion, selection and the current item by id, so ids are the only link between
 * items and categories. Dragging categories goes through MoveCategory, after which the tree is
 * rebuilt. Dropping titles only emits titlesDropped with the card numbers and the target id.
 */
#include "ui/CategoryTree.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QSet>

#include "ui/TitleListIcons.h"
#include "ui/TitleListModel.h"
#include "widgets/TextConversion.h"

namespace {

constexpr int kIdRole = Qt::UserRole;

// Gathers the ids of the expanded items below item, at every depth; item itself is not looked at.
void collectExpanded(const QTreeWidgetItem* item, QSet<QString>& expanded) {
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem* child = item->child(i);
        if (child->isExpanded()) expanded << child->data(0, kIdRole).toString();
        collectExpanded(child, expanded);
    }
}

// Appends every descendant of item depth first, each parent before its children, which is the
// top-to-bottom order of a fully expanded tree.
void collectInOrder(const QTreeWidgetItem* item, std::vector<const QTreeWidgetItem*>& out) {
    for (int i = 0; i < item->childCount(); ++i) {
        out.push_back(item->child(i));
        collectInOrder(item->child(i), out);
    }
}

}  // namespace

// A null item gives an empty id, so callers can pass currentItem() without checking it.
std::string categoryIdOf(const QTreeWidgetItem* item) {
    return item ? toBytes(item->data(0, kIdRole).toString()) : std::string();
}

CategoryTree::CategoryTree(CLXCategoryList& categories, QWidget* parent)
    : QTreeWidget(parent), categories_(categories) {
    setHeaderHidden(true);
    setAccessibleName(tr("Categories"));
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { emit currentCategoryChanged(categoryIdOf(item)); });
    reload();
}

void CategoryTree::reload() {
    QSet<QString> expanded;
    collectExpanded(invisibleRootItem(), expanded);
    // Expansion, the current item and the selection are taken by id before clear() destroys the
    // items that hold them.
    const std::string current = categoryIdOf(currentItem());
    const std::vector<std::string> selected = selectedIds();
    {
        // Blocks signals while the items are rebuilt, so clearing and re-setting the current item
        // do not announce passing changes. A single signal follows below if the result differs.
        const QSignalBlocker quiet(this);
        clear();
        addNodes(categories_, invisibleRootItem());
        std::vector<const QTreeWidgetItem*> items;
        collectInOrder(invisibleRootItem(), items);
        for (const QTreeWidgetItem* item : items) {
            auto* editable = const_cast<QTreeWidgetItem*>(item);
            const std::string id = categoryIdOf(item);
            editable->setExpanded(expanded.contains(toQString(id)));
            if (std::find(selected.begin(), selected.end(), id) != selected.end())
                editable->setSelected(true);
            // NoUpdate keeps the selection that was just restored from being replaced by the
            // current item.
            if (id == current) setCurrentItem(editable, 0, QItemSelectionModel::NoUpdate);
        }
    }
    // Fires when the current category did not come back, for example because it is now marked
    // deleted.
    if (categoryIdOf(currentItem()) != current)
        emit currentCategoryChanged(categoryIdOf(currentItem()));
}

void CategoryTree::addNodes(const CLXCategoryList& list, QTreeWidgetItem* parent) {
    for (const auto& node : list) {
        // A deleted node is skipped together with its whole subtree, since the recursion below is
        // never reached for it.
        if (node->deleted) continue;
        auto* item = new QTreeWidgetItem(parent);
        item->setText(0, toQString(node->category.DisplayName()));
        item->setData(0, kIdRole, toQString(node->category.id));
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
        // Fixed categories can take drops but cannot be dragged, and they are drawn in italics.
        if (!node->category.fixed) flags |= Qt::ItemIsDragEnabled;
        item->setFlags(flags);
        if (node->category.fixed) {
            QFont font = item->font(0);
            font.setItalic(true);
            item->setFont(0, font);
        }
        if (node->category.keepOnReader) {
            item->setIcon(0, onReaderIcon());
            item->setToolTip(0, tr("Kept on the reader: its titles go to the reader whenever it "
                                   "lacks them"));
        }
        addNodes(node->children, item);
    }
}

CLXCategoryListNode* CategoryTree::nodeOf(const QTreeWidgetItem* item) const {
    if (!item) return nullptr;
    const std::string id = categoryIdOf(item);
    CLXCategoryListNode* node = nullptr;
    // This method and the others treat a result of 0 from FindCategory as found, with node filled
    // in; any other result gives null here.
    return FindCategory(categories_, nullptr, &id, node) == 0 ? node : nullptr;
}

std::vector<std::string> CategoryTree::selectedIds() const {
    std::vector<const QTreeWidgetItem*> items;
    collectInOrder(invisibleRootItem(), items);
    std::vector<std::string> ids;
    for (const QTreeWidgetItem* item : items)
        if (item->isSelected()) ids.push_back(categoryIdOf(item));
    return ids;
}

std::vector<CLXCategoryListNode*> CategoryTree::selectedNodes() const {
    std::vector<CLXCategoryListNode*> nodes;
    for (const std::string& id : selectedIds()) {
        CLXCategoryListNode* node = nullptr;
        // Ids no longer in the list and fixed categories are left out, so a drop never hands a
        // fixed category to moveCategory.
        if (FindCategory(categories_, nullptr, &id, node) == 0 && !node->category.fixed)
            nodes.push_back(node);
    }
    return nodes;
}

CLXCategoryListNode* CategoryTree::currentNode() const { return nodeOf(currentItem()); }

void CategoryTree::selectId(const std::string& id) {
    std::vector<const QTreeWidgetItem*> items;
    collectInOrder(invisibleRootItem(), items);
    for (const QTreeWidgetItem* item : items) {
        if (categoryIdOf(item) != id) continue;
        auto* target = const_cast<QTreeWidgetItem*>(item);
        // Ancestors are expanded so the item can be seen. setCurrentItem then reports the change
        // through the connection in the constructor. An unknown id changes nothing.
        for (QTreeWidgetItem* parent = target->parent(); parent; parent = parent->parent())
            parent->setExpanded(true);
        setCurrentItem(target);
        return;
    }
}

bool CategoryTree::moveCategory(const std::string& id, const std::string& targetId) {
    CLXCategoryListNode* node = nullptr;
    CLXCategoryListNode* target = nullptr;
    // Returns false without any signal when either id is unknown. A refusal by MoveCategory is
    // reported through moveRefused, with its nonzero result.
    if (FindCategory(categories_, nullptr, &id, node) != 0 ||
        FindCategory(categories_, nullptr, &targetId, target) != 0)
        return false;
    const int result = MoveCategory(categories_, node, target);
    if (result != 0) {
        emit moveRefused(result);
        return false;
    }
    // The items are rebuilt from the changed list, and the moved category is made current again on
    // its new item.
    reload();
    selectId(id);
    emit categoriesMoved();
    return true;
}

void CategoryTree::dragEnterEvent(QDragEnterEvent* event) {
    // Titles dragged from the list are taken here; anything else goes to the base class, which
    // handles moves within the tree.
    if (event->mimeData()->hasFormat(kCardIndexesMimeType)) {
        event->acceptProposedAction();
        return;
    }
    QTreeWidget::dragEnterEvent(event);
}

void CategoryTree::dragMoveEvent(QDragMoveEvent* event) {
    // The base class decides first. Its decision is then widened to accept this tree's own drags
    // and title drags whenever they are over an item, with titles taken as a link.
    QTreeWidget::dragMoveEvent(event);
    const bool titles = event->mimeData()->hasFormat(kCardIndexesMimeType);
    if ((event->source() == this || titles) && itemAt(event->position().toPoint())) {
        if (titles) event->setDropAction(Qt::LinkAction);
        event->accept();
    }
}

// The tree does not move items itself: the category list decides, and the tree is reloaded.
void CategoryTree::dropEvent(QDropEvent* event) {
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    const QMimeData* mime = event->mimeData();
    if (!target || (event->source() != this && !mime->hasFormat(kCardIndexesMimeType))) {
        event->ignore();
        return;
    }
    // The drop is accepted with no action, so the drag reports no move back to its source; any
    // change is made below through the list instead.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    const std::string targetId = categoryIdOf(target);
    if (mime->hasFormat(kCardIndexesMimeType)) {
        std::vector<int> cards;
        for (const QByteArray& number : mime->data(kCardIndexesMimeType).split(','))
            if (bool ok = false; number.toInt(&ok) >= 0 && ok) cards.push_back(number.toInt());
        if (!cards.empty()) emit titlesDropped(cards, targetId);
        return;
    }
    // The nodes are gathered before the loop, so the reload and reselection after each move do not
    // change which categories are moved.
    for (const CLXCategoryListNode* node : selectedNodes())
        moveCategory(node->category.id, targetId);
}
