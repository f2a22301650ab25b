#pragma once
#include "Controller/Pairing/View/SearchListModel.h"

#include <QStyledItemDelegate>

class RecordListView;

// One found device in the scan sheet's list, drawn from its record: its name, the "Pair" link
// while the pointer or the keyboard is on it, a spinner while it pairs and the connected mark for
// the dongle's current headset. The row the keyboard is on shows as under the pointer, with its
// ring. While the sheet pairs a device no row lights up. A row sliding in is drawn where it stands.
class SearchViewCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeight = 42;
    explicit SearchViewCell(RecordListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row of `index` is lit: under the pointer or the keyboard, the sheet not pairing.
    bool isLit(const QModelIndex& index) const;
    // The row of `index` shows the "Pair" link.
    bool showsPair(const QModelIndex& index) const;

private:
    RecordListView* m_view;
};
