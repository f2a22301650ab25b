#pragma once
#include "Platform/Scheduler.h"

#include <QColor>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <functional>
#include <optional>

// An image view that plays its frames in a loop on a repeating timer (interval = duration / frames).
// Once hidden (its window in the tray, its page left) it keeps its frame and sets no timer until it
// shows again, so an animation nobody sees never wakes the process.
class AnimatedImageView : public QLabel {
    Q_OBJECT
public:
    explicit AnimatedImageView(QWidget* parent = nullptr);
    ~AnimatedImageView() override;

    // Every frame (frames not yet drawn are drawn now).
    const QList<QPixmap>& animationImages() const;
    // Shows the first frame at once (nothing for an empty list); the frame index is kept.
    void setAnimationImages(const QList<QPixmap>& images);
    // `count` frames, frame i drawn by `draw(i)` when it is first needed: the first at once (it is
    // shown), each later one when the animation reaches it. The loop's timing is that of `count`
    // frames given at once.
    void setAnimationImages(int count, std::function<QPixmap(int)> draw);
    double animationDuration = 2.0;
    bool isAnimating() const { return m_isAnimating; }
    int currentFrameIndex() const { return m_currentFrameIndex; }

    void startAnimating();
    void stopAnimating();

    // A copy of `image` painted with `colour` where it is opaque (source-atop); transparent parts stay.
    static QPixmap tinted(const QPixmap& image, const QColor& colour);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleTick();
    void step();
    const QPixmap& frame(int index) const;
    mutable QList<QPixmap> m_animationImages; // a null pixmap: not drawn yet
    std::function<QPixmap(int)> m_draw;
    bool m_isAnimating = false;
    bool m_offScreen = false; // hidden after having been shown
    int m_currentFrameIndex = 0;
    std::optional<Platform::Scheduler::TimerId> m_animationTimer;
    std::chrono::milliseconds m_interval{0};
};
