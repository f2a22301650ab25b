/*
 * Draws one product row and works out where its delete button sits. The row's bottom pixel is kept
 * for the separator, so everything else is centred in the height less one. paint places the button
 * first and hands paintProduct the edge where the serial number must stop, then draws the icon
 * itself. The button's rectangle depends on the row's size alone, so a list can take its click
 * area from the same sum and stay in step with the painting.
 */
#include "Controller/Account/View/RegisterCellView.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Controller/Account/View/RegisterListModel.h"
#include "Extensions/ImageAssets.h"

#include <QAbstractItemView>
#include <QPainter>

namespace {
constexpr int kMargin = 16;
constexpr int kSpacing = 12;
constexpr QSize kCover(56, 56);
constexpr QSize kName(96, 20);
constexpr int kButton = 28;
constexpr int kButtonIcon = 16;
}  // namespace

RegisterCellView::RegisterCellView(QObject* parent) : QStyledItemDelegate(parent) {}

QRect RegisterCellView::deleteButtonRect(const QSize& row) {
    // Relative to the row's own corner, so a caller has to move it to where the row lies. A row of
    // 400 by 75 gives x = 400 - 16 - 28 = 356 and y = (74 - 28) / 2 = 23.
    return QRect(row.width() - kMargin - kButton, (row.height() - 1 - kButton) / 2, kButton, kButton);
}

QSize RegisterCellView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), kHeight);
}

void RegisterCellView::paintProduct(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index, const QString& cover,
                                    const QString& namePicture, const QString& serialNumber, int textRight) {
    const QRect row = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if ((option.state & QStyle::State_Selected) && view && view->hasFocus()) painter->fillRect(row.adjusted(0, 0, 0, -1), NSColor::_393939());
    const int content = row.height() - 1;
    int x = row.left() + kMargin;
    if (!cover.isEmpty()) {
        painter->drawPixmap(QRect(QPoint(x, row.top() + (content - kCover.height()) / 2), kCover), ImageAssets::image(cover, kCover));
    }
    // The step is taken without a cover too, so the texts of all rows start at the same x.
    x += kCover.width() + kSpacing;
    const QFont font = NSFont::systemFont(12);
    const QFontMetrics metrics(font);
    const int textsTop = row.top() + (content - (kName.height() + 6 + metrics.height())) / 2;
    if (!namePicture.isEmpty()) painter->drawPixmap(QRect(QPoint(x, textsTop), kName), ImageAssets::image(namePicture, kName));
    painter->setFont(font);
    painter->setPen(NSColor::_BABABA());
    // In a very narrow row textRight can lie left of x; the width then stays at 0 instead of going
    // negative.
    const QRect text(x, textsTop + kName.height() + 6, std::max(0, textRight - x), metrics.height());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(serialNumber, Qt::ElideRight, text.width()));
    // With two or more rows, only the last one goes without its separator.
    const int rows = index.model() ? index.model()->rowCount(index.parent()) : 0;
    if (rows < 2 || index.row() + 1 != rows) painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), NSColor::_4A4A4A());
    painter->restore();
}

void RegisterCellView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRect button = deleteButtonRect(option.rect.size()).translated(option.rect.topLeft());
    paintProduct(painter, option, index, index.data(RegisterListModel::CoverPictureRole).toString(),
                 index.data(RegisterListModel::NamePictureRole).toString(), index.data(RegisterListModel::SerialNumberRole).toString(),
                 button.left() - kSpacing);
    // QRect::center() rounds down for an even size: in a button 28 wide it is left + 13. The + 1
    // makes the icon start at left + 6, which leaves 6 pixels on both sides of its 16.
    const QRect icon(button.center().x() - kButtonIcon / 2 + 1, button.center().y() - kButtonIcon / 2 + 1, kButtonIcon, kButtonIcon);
    painter->drawPixmap(icon, ImageAssets::image(QStringLiteral("register_delete"), icon.size()));
}
