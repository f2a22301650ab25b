#pragma once
#include "Platform/Scheduler.h"

#include <QColor>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <optional>

// An image view that plays its frames in a loop on a repeating timer (interval = duration / frames).
// Once hidden (its window in the tray, its page left) it keeps its frame and sets no timer until it
// shows again, so an animation nobody sees never wakes the process.
class AnimatedImageView : public QLabel {
    Q_OBJECT
public:
    explicit AnimatedImageView(QWidget* parent = nullptr);
    ~AnimatedImageView() override;

    const QList<QPixmap>& animationImages() const { return m_animationImages; }
    // Shows the first frame at once (nothing for an empty list); the frame index is kept.
    void setAnimationImages(const QList<QPixmap>& images);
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
    QList<QPixmap> m_animationImages;
    bool m_isAnimating = false;
    bool m_offScreen = false; // hidden after having been shown
    int m_currentFrameIndex = 0;
    std::optional<Platform::Scheduler::TimerId> m_animationTimer;
    std::chrono::milliseconds m_interval{0};
};
