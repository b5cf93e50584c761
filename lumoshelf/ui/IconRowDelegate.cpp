/*
 * Makes each row at least as high as the style needs for the same item with an icon added.
 */
#include "ui/IconRowDelegate.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>

QSize IconRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem withIcon = option;
    initStyleOption(&withIcon, index);
    // Forces the decoration feature on, whether the index has an icon or not.
    withIcon.features |= QStyleOptionViewItem::HasDecoration;
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const QSize iconRow =
        style->sizeFromContents(QStyle::CT_ItemViewItem, &withIcon, QSize(), option.widget);
    size.setHeight(std::max(size.height(), iconRow.height()));
    return size;
}
