/*
 * Draws a link-like button by hand: an underlined title at the left edge and a small arrow right
 * after it. Measuring and painting both go through shownTitle() and the same gap, so the size hint
 * fits what is drawn.
 */
#include "Components/UnderlineTextArrowButton.h"

#include "AppStyle/ButtonLook.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/StringLocalizable.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

namespace {
constexpr int kGap = 2;
}

UnderlineTextArrowButton::UnderlineTextArrowButton(QWidget* parent) : HoverButton(parent) {
    QFont f = NSFont::systemFont(12);
    f.setUnderline(true);
    setFont(f);
    setIcon(QIcon(ImageAssets::image(QStringLiteral("area_arrow"))));
    setIconSize(QSize(12, 12));
    setText(localizable(QStringLiteral("Learn more")));
    setCursor(Qt::PointingHandCursor);
    ButtonLook::takeFocusFromKeyboardOnly(this);
}

// The button's text serves as the lookup key, so width and drawing must use this result and not
// text().
QString UnderlineTextArrowButton::shownTitle() const { return localizable(text()); }

QSize UnderlineTextArrowButton::plainSizeHint() const {
    const QFontMetrics metrics(font());
    const int w = metrics.horizontalAdvance(shownTitle()) + kGap + iconSize().width();
    const int h = std::max(metrics.height(), iconSize().height());
    return QSize(w, h);
}

// Each padding is a total, not a per-side amount. A title 60 wide gives 60 + 2 + 12 = 74 plain and
// 78 with the default padding of 4. As painting starts at x = 0, the extra width lies right of the
// arrow.
QSize UnderlineTextArrowButton::sizeHint() const {
    const QSize plain = plainSizeHint();
    return QSize(plain.width() + static_cast<int>(std::lround(horizontalPadding)),
                 plain.height() + static_cast<int>(std::lround(verticalPadding)));
}

void UnderlineTextArrowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    const QString title = shownTitle();
    const int tw = metrics.horizontalAdvance(title);
    painter.setFont(font());
    // A link that cannot be followed is drawn dimmed, text and arrow alike.
    painter.setPen(isEnabled() ? NSColor::_BABABA() : NSColor::_666666());
    const QRect textRect(0, 0, tw, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    const QSize is = iconSize();
    // Set after the title is drawn, because the title is already dimmed through its pen colour.
    if (!isEnabled()) painter.setOpacity(0.4);
    icon().paint(&painter, QRect(tw + kGap, (height() - is.height()) / 2, is.width(), is.height()));
    ButtonLook::paintFocusRing(painter, this, QRectF(rect()), 2);
}
