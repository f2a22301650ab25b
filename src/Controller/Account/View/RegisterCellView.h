#pragma once
#include <QStyledItemDelegate>

class QPainter;

// Paints one registered product of the list: its picture, the picture of its name, the serial
// number and a delete button, 75 high, a separator under every row but the last of two or more.
// The row the keyboard is on is lit. It paints only: the list runs the delete button's action.
class RegisterCellView : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeight = 75;

    explicit RegisterCellView(QObject* parent = nullptr);

    // Where the delete button is painted, in the row's rectangle whose size is `row`.
    static QRect deleteButtonRect(const QSize& row);

    // What a product row of the account centre shows on its left, in `row`: the picture `cover`,
    // over the serial number the picture of the product's name (none when empty), the serial number
    // cut off before `textRight`; the row lit while the keyboard is on it, and its separator under it
    // unless it is the last of two or more.
    static void paintProduct(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index, const QString& cover,
                             const QString& namePicture, const QString& serialNumber, int textRight);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
