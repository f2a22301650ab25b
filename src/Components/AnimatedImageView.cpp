/*
 * Shows pixmaps one after another in a label: each tick sets the next frame and then arms a new
 * one-shot timer. Frames are given ready made or drawn on first use and kept. m_isAnimating says
 * the animation is wanted and m_animationTimer holds the pending tick, so hiding can drop the
 * timer and showing can resume it.
 */
#include "Components/AnimatedImageView.h"

#include "Platform/Dispatch.h"

#include <QPainter>
#include <QPointer>
#include <algorithm>

AnimatedImageView::AnimatedImageView(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

AnimatedImageView::~AnimatedImageView() { stopAnimating(); }

void AnimatedImageView::setAnimationImages(const QList<QPixmap>& images) {
    m_draw = nullptr;
    m_animationImages = images;
    if (images.isEmpty()) clear();
    else setPixmap(images.first());
}

void AnimatedImageView::setAnimationImages(int count, std::function<QPixmap(int)> draw) {
    m_draw = std::move(draw);
    m_animationImages = QList<QPixmap>(m_draw ? std::max(count, 0) : 0);
    if (m_animationImages.isEmpty()) clear();
    else setPixmap(frame(0));
}

const QPixmap& AnimatedImageView::frame(int index) const {
    // `index` must be within the list. The reference points into it and lasts until the frames are
    // replaced.
    QPixmap& f = m_animationImages[index];
    if (f.isNull() && m_draw) f = m_draw(index);
    return f;
}

const QList<QPixmap>& AnimatedImageView::animationImages() const {
    for (int i = 0; i < m_animationImages.size(); ++i) frame(i);
    return m_animationImages;
}

void AnimatedImageView::startAnimating() {
    if (m_animationImages.isEmpty() || m_isAnimating) return;
    m_isAnimating = true;
    // With 8 frames and 0.8 s this is 100 ms. It is worked out only here, so a new duration or
    // frame count changes the pace at the next start after a stop.
    m_interval = Platform::seconds(animationDuration / m_animationImages.size());
    if (m_interval.count() <= 0) m_interval = std::chrono::milliseconds(1);
    if (!m_offScreen) scheduleTick();
}

void AnimatedImageView::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    m_offScreen = false;
    // An animation started before the first show already has its timer; a second one would double
    // the pace.
    if (m_isAnimating && !m_animationTimer) scheduleTick();
}

void AnimatedImageView::hideEvent(QHideEvent* event) {
    QLabel::hideEvent(event);
    m_offScreen = true;
    if (m_animationTimer) Platform::Scheduler::instance().cancel(*m_animationTimer);
    m_animationTimer.reset();
}

void AnimatedImageView::scheduleTick() {
    QPointer<AnimatedImageView> self(this);
    m_animationTimer = Platform::Dispatch::main().after(m_interval, [self] {
        if (!self || !self->m_isAnimating) return;
        self->step();
        self->scheduleTick();
    });
}

void AnimatedImageView::step() {
    if (m_animationImages.isEmpty()) return;
    // The index outlives a change of frames, so one past the end wraps: index 7 with 4 new frames
    // goes to 0.
    m_currentFrameIndex = m_currentFrameIndex < m_animationImages.size() - 1 ? m_currentFrameIndex + 1 : 0;
    setPixmap(frame(m_currentFrameIndex));
}

void AnimatedImageView::stopAnimating() {
    m_isAnimating = false;
    if (m_animationTimer) Platform::Scheduler::instance().cancel(*m_animationTimer);
    m_animationTimer.reset();
}

QPixmap AnimatedImageView::tinted(const QPixmap& image, const QColor& colour) {
    // QPainter cannot paint on a null pixmap.
    if (image.isNull()) return image;
    QPixmap copy = image.copy();
    QPainter painter(&copy);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(QRect(QPoint(0, 0), copy.size()), colour);
    painter.end();
    return copy;
}
