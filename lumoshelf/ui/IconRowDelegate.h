#pragma once

#include <QStyledItemDelegate>

// The item delegate of lists whose rows all have one height: every row is as high as a row with
// an icon, so that the height the view takes from its first row never cuts the icons of the
// others, whether that first row has one or not.
class IconRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
