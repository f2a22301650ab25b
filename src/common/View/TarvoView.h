#pragma once
#include <QWidget>

// A view whose hover state never goes stale: each rebuild of its tracking (show, move, resize) tells
// it at once whether the pointer is inside, as one `mouseEntered` or `mouseExited`, even when nothing
// changed, so receivers treat repeats as idempotent. It acts on neither itself: its owner listens.
class TarvoView : public QWidget {
    Q_OBJECT
public:
    explicit TarvoView(QWidget* parent = nullptr);
    // Rebuilds the tracking over the current bounds and sends the synthetic enter or exit.
    void updateTrackingAreas();

signals:
    void mouseEntered();
    void mouseExited();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
