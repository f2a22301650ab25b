#pragma once
#include <QColor>
#include <QWidget>
#include <functional>

// The full-size dimming layer under a popup. It swallows the mouse presses and releases its
// `allowedEventMask` does not admit, so controls below it get no clicks. Made over a parent, it
// covers that parent whole and keeps covering it when the parent (the window) is resized.
class MaskView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor dimColor READ dimColor WRITE setDimColor)
public:
    // Event-type bits as the platform numbers them: left mouse down 1, right mouse down 3.
    static constexpr quint64 kLeftMouseDown = quint64(1) << 1;
    static constexpr quint64 kRightMouseDown = quint64(1) << 3;

    explicit MaskView(const QRect& frame, QWidget* parent = nullptr);

    quint64 allowedEventMask() const { return m_allowedEventMask; }
    void setAllowedEventMask(quint64 mask) { m_allowedEventMask = mask; }
    QColor dimColor() const { return m_dimColor; }
    void setDimColor(const QColor& colour);
    // A click (press and release) on the mask itself, in its coordinates: the close-on-outside hook.
    std::function<void(QPoint)> clicked;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool admits(Qt::MouseButton button) const;
    quint64 m_allowedEventMask = 0;
    QColor m_dimColor = QColor(0, 0, 0, 0);
};
