/*
 * Draws one row of the product list and tells the list where the row's tick box lies. The painter
 * reads what it shows through the model's roles, so it keeps no state of its own. An empty status
 * means the product can be ticked and gets a box; any other status is written in the same place.
 * Painting and click handling share one rectangle, so moving the box moves its click area too.
 */
#include "Controller/Account/View/RegisterProductCellView.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Controller/Account/Model/AccountRules.h"
#include "Controller/Account/View/RegisterCellView.h"
#include "Controller/Account/View/RegisterProductListModel.h"
#include "Extensions/ImageAssets.h"

#include <QPainter>

namespace {
constexpr int kMargin = 16;
constexpr int kSpacing = 12;
constexpr int kBox = 16;
}  // namespace

RegisterProductCellView::RegisterProductCellView(QObject* parent) : QStyledItemDelegate(parent) {}

QString RegisterProductCellView::statusLabelText() {
    return AccountRules::regionText(QStringLiteral("Bound"), QStringLiteral("Registered"));
}

// In a row 400 wide and 75 high this gives x 364, y 25 and a size of 24 by 24: the 16-point box
// with 4 points around it. The row's bottom line is left out of the centring. The result is
// relative to the row, so callers add the row's top left where they need viewport coordinates.
QRect RegisterProductCellView::selectButtonRect(const QSize& row) {
    // A little wider than the box, as a tick box's own space.
    return QRect(row.width() - kMargin - kBox - 4, (row.height() - 1 - kBox) / 2 - 4, kBox + 8, kBox + 8);
}

QSize RegisterProductCellView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), kHeight);
}

void RegisterProductCellView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRect row = option.rect;
    const QRect box = selectButtonRect(row.size()).translated(row.topLeft());
    const QString status = index.data(RegisterProductListModel::StatusRole).toString();
    const QFont font = NSFont::systemFont(12);
    // The status in place of the box, its right edge where the box's is.
    const int width = status.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(status);
    const QRect said(row.right() - kMargin - width, row.top(), width, row.height() - 1);
    // The last argument lies 12 points left of whatever stands at the right, so a long status
    // moves it further left than a box does.
    RegisterCellView::paintProduct(painter, option, index, index.data(RegisterProductListModel::CoverPictureRole).toString(),
                                   index.data(RegisterProductListModel::NamePictureRole).toString(),
                                   index.data(RegisterProductListModel::SerialNumberRole).toString(),
                                   (status.isEmpty() ? box.left() : said.left()) - kSpacing);
    painter->save();
    if (!status.isEmpty()) {
        painter->setFont(font);
        painter->setPen(NSColor::_666666());
        painter->drawText(said, Qt::AlignRight | Qt::AlignVCenter, status);
    } else {
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // Takes the 4-point border off again. For the rectangle at 364, 25 the integer centre is
        // 375, 36, and the + 1 brings the picture to 368, 29.
        const QRect tick(box.center().x() - kBox / 2 + 1, box.center().y() - kBox / 2 + 1, kBox, kBox);
        painter->drawPixmap(tick, ImageAssets::image(checked ? QStringLiteral("log_check_selected") : QStringLiteral("check_normal"), tick.size()));
    }
    painter->restore();
}
