#pragma once
#include <QStyledItemDelegate>

// Paints one candidate product of the registration sheet, 75 high: its picture, the picture of its
// name and its serial number, then its tick box, or its status ("Registered", "No serial number")
// when it cannot be ticked; a separator under every row but the last of two or more. It paints
// only: the list ticks the product (Space on it, a click on its box).
class RegisterProductCellView : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeight = 75;

    explicit RegisterProductCellView(QObject* parent = nullptr);

    static QString statusLabelText();
    // Where the tick box is painted, in the row's rectangle whose size is `row`.
    static QRect selectButtonRect(const QSize& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The list ticks the product, not the delegate (whose own box would be where the picture is).
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override { return false; }
};
