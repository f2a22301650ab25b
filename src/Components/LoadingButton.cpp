#include "Components/LoadingButton.h"

#include "AppStyle/ButtonLook.h"
#include "Components/ActivityIndicator.h"

#include <QPainter>

LoadingButton::LoadingButton(QWidget* parent) : HandCursorButton(parent) {
    setFlat(true);
    ButtonLook::takeFocusFromKeyboardOnly(this);
}

LoadingButton::~LoadingButton() {
    // Between two loadings the indicator hangs on no widget, so nothing else would free it.
    if (m_progressIndicator && m_progressIndicator->parentWidget() != this) delete m_progressIndicator;
}

void LoadingButton::setIsLoading(bool loading) {
    m_isLoading = loading;
    applyFace();
    update();
}

ActivityIndicator* LoadingButton::progressIndicator() const {
    return m_progressIndicator && m_progressIndicator->parentWidget() == this ? m_progressIndicator : nullptr;
}

void LoadingButton::showEvent(QShowEvent* event) {
    HandCursorButton::showEvent(event);
    applyFace();
}

void LoadingButton::applyFace() {
    if (m_isLoading) {
        m_shownTitle.clear();
        m_shownAttributed.reset();
        m_shownImage = QPixmap();
        if (!m_progressIndicator) m_progressIndicator = new ActivityIndicator();
        if (m_progressIndicator->parentWidget() != this) {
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
    ButtonLook::paintFocusRing(painter, this, QRectF(rect()), 3);
    if (m_isLoading) return;
    QFont f = font();
    QColor colour = palette().color(QPalette::ButtonText);
    if (m_shownAttributed) {
        if (m_shownAttributed->font) f = *m_shownAttributed->font;
        if (m_shownAttributed->color) colour = *m_shownAttributed->color;
        f.setUnderline(m_shownAttributed->underline);
    }
    const QFontMetrics metrics(f);
    const int tw = m_shownTitle.isEmpty() ? 0 : metrics.horizontalAdvance(m_shownTitle);
    const QSizeF is = m_shownImage.isNull() ? QSizeF() : m_shownImage.deviceIndependentSize();
    const int gap = (tw > 0 && !m_shownImage.isNull()) ? 4 : 0;
    int x = (width() - (tw + gap + static_cast<int>(is.width()))) / 2;
    if (!m_shownImage.isNull()) {
        painter.drawPixmap(QPointF(x, (height() - is.height()) / 2), m_shownImage);
        x += static_cast<int>(is.width()) + gap;
    }
    painter.setFont(f);
    painter.setPen(colour);
    painter.drawText(QRect(x, 0, tw + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_shownTitle);
}
