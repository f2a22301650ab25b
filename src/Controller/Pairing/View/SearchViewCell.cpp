/*
 * Draws a found device's row from the model's roles and the view's hover, focus and current index,
 * keeping no state of its own for a row. Painting asks showsPair, which asks isLit, so the
 * highlight and the link follow one test. The other marks depend on the device's state and are
 * laid out from the right edge inwards. Nothing is cached, so a change shows once the view
 * repaints the row.
 */
#include "Controller/Pairing/View/SearchViewCell.h"

#include "AppStyle/ButtonLook.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Controller/Pairing/View/FoundDevicesModel.h"
#include "Components/RecordListView.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/StringLocalizable.h"

#include <QPainter>

SearchViewCell::SearchViewCell(RecordListView* view) : QStyledItemDelegate(view), m_view(view) {}

QSize SearchViewCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const { return {option.rect.width(), kHeight}; }

bool SearchViewCell::isLit(const QModelIndex& index) const {
    // Tested before hover and focus, so while this role is true the link goes away with the
    // highlight.
    if (index.data(FoundDevicesModel::SheetPairingRole).toBool()) return false;
    return m_view->hoveredIndex() == index || (m_view->hasFocus() && m_view->currentIndex() == index);
}

bool SearchViewCell::showsPair(const QModelIndex& index) const {
    return isLit(index) && PairState(index.data(FoundDevicesModel::StateRole).toInt()) == PairState::unpaired;
}

void SearchViewCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRect r = option.rect.translated(m_view->displacement(index));
    const int w = r.width();
    const auto state = PairState(index.data(FoundDevicesModel::StateRole).toInt());
    // The painter goes on to other rows, so changes to font, pen, brush and render hints must end
    // at the restore.
    painter->save();
    if (isLit(index)) painter->fillRect(r, NSColor::_4A4A4A());

    const QFont nameFont = NSFont::systemFont(12);
    painter->setFont(nameFont);
    painter->setPen(NSColor::_F1F1F1());
    // The 160 leaves room at the right: in a row 400 wide the name spans 24 to 264, and the link's
    // box starts at 280. The max keeps a row narrower than 160 from getting a negative width.
    const QRect nameRect(r.x() + 24, r.y(), std::max(0, w - 160), kHeight);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameRect.width()));

    if (showsPair(index)) {
        QFont underlined = NSFont::systemFont(12);
        underlined.setUnderline(true);
        painter->setFont(underlined);
        painter->setPen(NSColor::_BABABA());
        painter->drawText(QRect(r.x() + w - 24 - 12 - 4 - 80, r.y(), 80, kHeight), Qt::AlignRight | Qt::AlignVCenter,
                          localizable(QStringLiteral("Pair")));
        painter->drawPixmap(r.x() + w - 24 - 12, r.y() + (kHeight - 12) / 2, ImageAssets::image(QStringLiteral("area_arrow"), QSize(12, 12)));
    }
    if (state == PairState::pairing) {
        painter->drawPixmap(r.x() + w - 24 - 16, r.y() + (kHeight - 16) / 2,
                            ImageAssets::image(QStringLiteral("spinner_%1").arg(m_view->busyFrame()), QSize(16, 16)));
    }
    if (state == PairState::paired) {
        const QFont markFont = NSFont::systemFont(11);
        const QString mark = localizable(QStringLiteral("Connected"));
        // Measured because the dot sits left of the text: in a row 400 wide, a mark 60 wide puts
        // the text at 316 and the dot at 300.
        const int markWidth = QFontMetrics(markFont).horizontalAdvance(mark);
        painter->setFont(markFont);
        painter->setPen(NSColor::_BABABA());
        painter->drawText(QRect(r.x() + w - 24 - markWidth, r.y(), markWidth, kHeight), Qt::AlignLeft | Qt::AlignVCenter, mark);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(NSColor::hex(QStringLiteral("#3AC561")));
        painter->drawEllipse(QRect(r.x() + w - 24 - markWidth - 6 - 10, r.y() + (kHeight - 10) / 2, 10, 10));
    }
    // Tested apart from isLit, so the ring stays while the sheet pairs. The inset of 2 keeps the
    // pen, 2 wide, inside the row.
    if (m_view->hasFocus() && m_view->currentIndex() == index) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(ButtonLook::focusRing(), 2));
        painter->drawRoundedRect(QRectF(r).adjusted(2, 2, -2, -2), 4, 4);
    }
    painter->restore();
}
