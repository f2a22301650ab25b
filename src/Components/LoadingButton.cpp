/*
 * Draws either a title with an image or a spinner, chosen by one loading flag. The public default
 * fields are only inputs: applyFace() copies them into the shown members, which painting and
 * layout read, so a changed default appears once applyFace() runs again, for instance from
 * setIsLoading() or when the button is shown. The indicator is made at the first loading and then
 * reused, and its parent tells whether it is in use: this button while loading, none otherwise.
 */
#include "Components/LoadingButton.h"

#include "AppStyle/ButtonLook.h"
#include "Components/ActivityIndicator.h"
#include "Extensions/RefusingButton.h"

#include <QPainter>
#include <cmath>

LoadingButton::LoadingButton(QWidget* parent) : HandCursorButton(parent) {
    setFlat(true);
    ButtonLook::takeFocusFromKeyboardOnly(this);
}

LoadingButton::~LoadingButton() {
    // Between two loadings the indicator hangs on no widget, so nothing else would free it.
    if (m_progressIndicator && m_progressIndicator->parentWidget() != this) delete m_progressIndicator;
}

// A call with the unchanged value still rebuilds the face, so setIsLoading(false) on an idle
// button takes up new default titles or images.
void LoadingButton::setIsLoading(bool loading) {
    // Loading, it waits: it keeps the keyboard, takes no press and reads as unavailable.
    if (loading != m_isLoading) RefusingButton::setRefusing(this, loading);
    m_isLoading = loading;
    applyFace();
    update();
}

ActivityIndicator* LoadingButton::progressIndicator() const {
    return m_progressIndicator && m_progressIndicator->parentWidget() == this ? m_progressIndicator : nullptr;
}

void LoadingButton::showEvent(QShowEvent* event) {
    HandCursorButton::showEvent(event);
    // The face is brought up to date at once unless that makes or moves the indicator: that waits
    // for the event loop, as the window is still showing the widgets round the button.
    const bool indicatorHere = m_progressIndicator && m_progressIndicator->parentWidget() == this;
    if (m_isLoading != indicatorHere) {
        // The queued call reads the loading state when it runs, not when it was posted, and Qt
        // drops it if the button is destroyed first.
        QMetaObject::invokeMethod(this, [this] {
            applyFace();
            update();
        }, Qt::QueuedConnection);
        return;
    }
    applyFace();
}

void LoadingButton::applyFace() {
    if (m_isLoading) {
        m_shownTitle.clear();
        m_shownAttributed.reset();
        m_shownImage = QPixmap();
        if (!m_progressIndicator) m_progressIndicator = new ActivityIndicator();
        if (m_progressIndicator->parentWidget() != this) {
            // Setting a parent hides a widget in Qt, so show() has to follow.
            m_progressIndicator->setParent(this);
            m_progressIndicator->show();
        }
        // Centred, 20 x 20, whatever the button's own size.
        m_progressIndicator->setGeometry((width() - 20) / 2, (height() - 20) / 2, 20, 20);
        m_progressIndicator->startAnimation();
        return;
    }
    // The styled title wins; a plain default title shows when no styled one is set.
    m_shownAttributed = defaultAttributedTitle;
    // A styled title wins even when its text is empty; defaultTitle is then not used.
    m_shownTitle = defaultAttributedTitle ? defaultAttributedTitle->text : defaultTitle;
    m_shownImage = defaultImage;
    if (m_progressIndicator) {
        m_progressIndicator->stopAnimation();
        m_progressIndicator->hide();
        m_progressIndicator->setParent(nullptr);
    }
}

void LoadingButton::paintEvent(QPaintEvent*) {
    if (!m_isLoading && m_progressIndicator && m_progressIndicator->parentWidget() == this) applyFace();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring is painted before the loading return, so a waiting button that holds the keyboard
    // still shows it.
    ButtonLook::paintFocusRing(painter, this, QRectF(rect()), 3);
    if (m_isLoading) return;
    QColor colour = palette().color(QPalette::ButtonText);
    if (m_shownAttributed && m_shownAttributed->color) colour = *m_shownAttributed->color;
    if (!m_shownImage.isNull()) painter.drawPixmap(imageRect().topLeft(), m_shownImage);
    painter.setFont(titleFont(font(), m_shownAttributed));
    painter.setPen(colour);
    painter.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter, m_shownTitle);
}

// Centres title, gap and image as one group. At 100 x 30 with a 40 wide title and a 16 x 16 image
// the group is 60 wide and starts at 20: image at x 20, y 7, title at 40. With imageAfterTitle the
// title is at 20 and the image at 64.
LoadingButton::Face LoadingButton::face() const {
    const int tw = m_shownTitle.isEmpty() ? 0 : QFontMetrics(titleFont(font(), m_shownAttributed)).horizontalAdvance(m_shownTitle);
    const QSizeF is = m_shownImage.isNull() ? QSizeF() : m_shownImage.deviceIndependentSize();
    const int iw = static_cast<int>(is.width());
    const int ih = static_cast<int>(is.height());
    const int gap = (tw > 0 && !m_shownImage.isNull()) ? 4 : 0;
    const int x = (width() - (tw + gap + iw)) / 2;
    const int titleX = imageAfterTitle ? x : x + iw + gap;
    const int imageX = imageAfterTitle ? x + tw + gap : x;
    return {QRect(titleX, 0, tw + 1, height()), m_shownImage.isNull() ? QRect() : QRect(imageX, (height() - ih) / 2, iw, ih)};
}

// Measuring and painting both take their font from here, so the widths match the drawn text. The
// underline flag overrides the one in the styled title's own font.
QFont LoadingButton::titleFont(const QFont& base, const std::optional<AttributedTitle>& attributed) {
    QFont f = base;
    if (attributed) {
        if (attributed->font) f = *attributed->font;
        f.setUnderline(attributed->underline);
    }
    return f;
}

// Measured from the defaults, not the shown copies, so the width stays the same while the
// indicator is up. A 40 wide title and a 16 wide image give 40 + 16 + 4 + 1 = 61.
int LoadingButton::faceWidth() const {
    const QString title = defaultAttributedTitle ? defaultAttributedTitle->text : defaultTitle;
    const int tw = title.isEmpty() ? 0 : QFontMetrics(titleFont(font(), defaultAttributedTitle)).horizontalAdvance(title);
    const int iw = defaultImage.isNull() ? 0 : static_cast<int>(std::ceil(defaultImage.deviceIndependentSize().width()));
    return tw + iw + (tw > 0 && iw > 0 ? 4 : 0) + 1;
}
