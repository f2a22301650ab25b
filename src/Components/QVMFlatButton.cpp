/*
 * Draws a button whose layers fade between an off and an on colour. Colour setters and setOn() go
 * through animateColor(), which picks a target for each layer, and animate(), which stores it as
 * the model value and moves the drawn value in m_shown towards it. Placement is lazy: changes to
 * title, font, image or size mark the frames stale, and painting or asking for a frame computes
 * them. A left press turns the button on, and a release inside it emits clicked.
 */
#include "Components/QVMFlatButton.h"

#include "AppStyle/ButtonLook.h"
#include "AppStyle/NSFont.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

namespace {
int R(double x) { return static_cast<int>(std::round(x)); }  // halves away from zero
}

// The model colours start transparent like m_shown, so the first colour setter called brings in
// the whole set, with the defaults for colours not yet assigned.
QVMFlatButton::QVMFlatButton(QWidget* parent) : HoverButton(parent) {
    setFont(NSFont::systemFont(13));
    ButtonLook::takeFocusFromKeyboardOnly(this);
    // No colours are applied at creation: screens assign the set they want.
    m_layerBackground = Qt::transparent;
    m_layerBorder = Qt::transparent;
    m_titleForeground = Qt::transparent;
    m_iconBackground = Qt::transparent;
    m_alternateIconBackground = Qt::transparent;
}

void QVMFlatButton::setGlowRadius(double v) { m_glowRadius = v; animateColor(isOn()); }
void QVMFlatButton::setGlowOpacity(float v) { m_glowOpacity = v; animateColor(isOn()); }
void QVMFlatButton::setCornerRadius(double v) { m_cornerRadius = v; update(); }
void QVMFlatButton::setBorderWidth(double v) { m_borderWidth = v; update(); }
void QVMFlatButton::setContentEdgeInset(QMargins m) { m_contentEdgeInset = m; animateColor(isOn()); }

void QVMFlatButton::setTitle(const QString& title) {
    setText(title);
    positionTitleAndImage();
}

void QVMFlatButton::setTitleFont(const QFont& font) {
    setFont(font);
    positionTitleAndImage();
}

void QVMFlatButton::setImage(const QPixmap& image) {
    m_image = image;
    // The icon's size comes from this image in logical pixels: 32 pixels at a ratio of 2 give 16.
    // A null image leaves the last size in place, and the alternate image is drawn into the same
    // frame.
    if (!m_image.isNull()) {
        const QSizeF size = m_image.deviceIndependentSize();
        m_iconFrame.setSize(QSize(R(size.width()), R(size.height())));
    }
    positionTitleAndImage();
}

void QVMFlatButton::setAlternateImage(const QPixmap& image) {
    m_alternateImage = image;
    positionTitleAndImage();
}

void QVMFlatButton::setImagePosition(ImagePosition p) {
    m_imagePosition = p;
    positionTitleAndImage();
}

void QVMFlatButton::setIsEnabled(bool enabled) {
    setEnabled(enabled);
    // Disabled buttons let clicks fall through to what lies behind them.
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    update();
}

void QVMFlatButton::setOn(bool on) {
    // Pressing a button that is already on changes nothing and starts no fade.
    if (on == m_state) return;
    m_state = on;
    animateColor(on);
}

void QVMFlatButton::animate(QColor& model, Shown shown, const QColor& target, double duration) {
    // Compared with the model value, not the drawn one, so asking again for the colour a fade is
    // heading to does not restart it. The counter below also counts changes shown at once, without
    // a fade.
    if (model == target) return;
    ++m_animationsStarted;
    model = target;
    // A new change of the same colour replaces the running fade, starting from what is drawn now.
    if (QVariantAnimation* running = m_running[shown]) {
        running->stop();  // deletes itself when stopped
        // The stopped animation is deleted later, from the event loop, so the pointer is cleared
        // here for the path below that starts no new one.
        m_running[shown] = nullptr;
    }
    // A button not on screen has nothing to fade: it shows the new colour when it appears.
    if (duration <= 0 || !isVisible()) {
        m_shown[shown] = target;
        update();
        return;
    }
    auto* animation = new QVariantAnimation(this);
    // Durations are in seconds: the default 0.1 for turning off gives 100 ms, while the default 0
    // for turning on never gets here.
    animation->setDuration(static_cast<int>(duration * 1000));
    animation->setStartValue(m_shown[shown]);
    animation->setEndValue(target);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, shown](const QVariant& value) {
        m_shown[shown] = value.value<QColor>();
        update();
    });
    m_running[shown] = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void QVMFlatButton::animateColor(bool on) {
    const double d = on ? onAnimationDuration : offAnimationDuration;
    animate(m_layerBackground, kBackground, on ? m_activeButtonColor : m_buttonColor, d);
    animate(m_layerBorder, kBorder, on ? m_activeBorderColor : m_borderColor, d);
    // The title has no entry in m_shown: its colour switches at once while the layers fade.
    m_titleForeground = on ? m_activeTextColor : m_textColor;
    // With an alternate image the two icons cross-fade, one going transparent as the other
    // appears. Without one the single icon changes its own colour.
    if (!m_alternateImage.isNull()) {
        animate(m_iconBackground, kIcon, on ? QColor(Qt::transparent) : m_iconColor, d);
        animate(m_alternateIconBackground, kAlternateIcon, on ? m_activeIconColor : QColor(Qt::transparent), d);
    } else {
        animate(m_iconBackground, kIcon, on ? m_activeIconColor : m_iconColor, d);
    }
    if (m_glowRadius > 0 && m_glowOpacity > 0)
        animate(m_glowColor, kGlow, on ? m_activeIconColor : QColor(Qt::transparent), d);
    update();
}

void QVMFlatButton::positionTitleAndImage() {
    // Measuring the title loads its font: a button whose title, font and size are set one after the
    // other measures once, and one never shown (a step the user does not reach) not at all.
    m_framesStale = true;
    update();
}

void QVMFlatButton::layoutTitleAndImage() const {
    if (!m_framesStale) return;
    // Cleared before the work, so later calls return at once until positionTitleAndImage() marks
    // the frames stale again. The frames are mutable because const getters come through here.
    m_framesStale = false;
    const double W = width(), H = height();
    const QFontMetricsF metrics(font());
    const double tw = std::ceil(metrics.horizontalAdvance(text()));
    const double th = std::ceil(metrics.height());
    const double iw = m_iconFrame.width(), ih = m_iconFrame.height();
    // The free height is split into three gaps for the stacked positions. With H 60, icon 24 and
    // title 16 it is 20 / 3, rounded to 7: an icon below starts at 60 - 7 - 24 = 29, one above at
    // 7.
    const int s = R((H - (ih + th)) / 3);
    QPoint icon = m_iconFrame.topLeft();
    QPoint title;
    switch (m_imagePosition) {
    case ImagePosition::imageLeft:
        // A third of the free width goes left of the icon, and the title ends 6 from the right
        // edge. With W 120, icon 16 and title 56 the icon starts at 16 and the title at 58.
        icon = QPoint(R((W - (iw + tw)) / 3), R((H - ih) / 2));
        title = QPoint(static_cast<int>(W - tw - 6), R((H - th) / 2));
        break;
    case ImagePosition::imageRight:
        icon = QPoint(static_cast<int>(W - iw - m_contentEdgeInset.right()), R((H - ih) / 2));
        title = QPoint(m_contentEdgeInset.left(), R((H - th) / 2));
        break;
    case ImagePosition::imageBelow:
        icon = QPoint(R((W - iw) / 2), static_cast<int>(H - s - ih));
        title = QPoint(R((W - tw) / 2), 2);
        break;
    case ImagePosition::imageAbove:
        icon = QPoint(R((W - iw) / 2), s);
        title = QPoint(R((W - tw) / 2), static_cast<int>(H - th - 2));
        break;
    // The other positions centre the title alone; the icon keeps the corner it had before.
    default:
        title = QPoint(R((W - tw) / 2), R((H - th) / 2));
        break;
    }
    m_iconFrame = QRect(icon, QSize(static_cast<int>(iw), static_cast<int>(ih)));
    m_titleFrame = QRect(title, QSize(static_cast<int>(tw), static_cast<int>(th)));
}

void QVMFlatButton::resizeEvent(QResizeEvent* event) {
    HoverButton::resizeEvent(event);
    positionTitleAndImage();
}

void QVMFlatButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!isEnabled() || event->button() != Qt::LeftButton) return;
    mouseDown = true;
    // The on colours appear with the press, not with the click, and stay when the pointer is then
    // dragged away.
    setOn(true);
}

void QVMFlatButton::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // While the button is held the pointer belongs to it and no leave arrives, so leaving its
    // bounds counts as the exit here: the press is then no click any more.
    if (mouseDown && !rect().contains(event->position().toPoint())) mouseExited();
}

void QVMFlatButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Dragging out has cleared mouseDown, so coming back in before the release makes no click.
    if (!mouseDown || event->button() != Qt::LeftButton) return;
    mouseDown = false;
    if (!rect().contains(event->position().toPoint())) return;
    // The button stays on; the action goes to its receivers only (never up the chain).
    emit clicked(true);
}

void QVMFlatButton::mouseExited() {
    mouseDown = false;
    HoverButton::mouseExited();
}

void QVMFlatButton::paintEvent(QPaintEvent*) {
    layoutTitleAndImage();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.5);
    // A stroke lies half on each side of its path, so the path is moved in by half the border to
    // keep the border inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(m_borderWidth / 2, m_borderWidth / 2, -m_borderWidth / 2, -m_borderWidth / 2);
    QPainterPath path;
    path.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
    if (m_glowRadius > 0 && m_glowOpacity > 0 && m_shown[kGlow].alpha() > 0) {
        QColor glow = m_shown[kGlow];
        // The alpha of the fading colour is replaced, not scaled: a glow opacity of 0.5 gives 0.15
        // for as long as the glow is drawn.
        glow.setAlphaF(m_glowOpacity * 0.3f);
        painter.setPen(QPen(glow, m_glowRadius));
        painter.drawPath(path);
    }
    // Painted after the glow, so an opaque background covers the inner half of the glow's stroke.
    painter.fillPath(path, m_shown[kBackground]);
    if (m_borderWidth > 0) {
        painter.setPen(QPen(m_shown[kBorder], m_borderWidth));
        painter.drawPath(path);
    }
    ButtonLook::paintFocusRing(painter, this, bounds, m_cornerRadius);
    // Icons: the image's shape filled with one flat colour.
    auto drawIcon = [&](const QPixmap& image, const QColor& colour) {
        if (image.isNull() || colour.alpha() == 0 || m_iconFrame.isEmpty()) return;
        QPixmap tinted(image.size());
        // The copy takes the image's pixel ratio, so the image lands on it pixel for pixel on
        // dense screens too.
        tinted.setDevicePixelRatio(image.devicePixelRatio());
        tinted.fill(Qt::transparent);
        QPainter p(&tinted);
        p.drawPixmap(0, 0, image);
        // SourceIn keeps the alpha already there and replaces the colour, so the image's own
        // colours do not matter, only its shape.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), colour);
        // Painting on the pixmap has to end before the pixmap is drawn elsewhere.
        p.end();
        painter.drawPixmap(m_iconFrame, tinted);
    };
    drawIcon(m_image, m_shown[kIcon]);
    drawIcon(m_alternateImage, m_shown[kAlternateIcon]);
    painter.setPen(m_titleForeground);
    painter.setFont(font());
    painter.drawText(m_titleFrame, Qt::AlignLeft | Qt::AlignTop, text());
}
