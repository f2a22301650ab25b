#pragma once
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

// The full-size dimming layer under a popup. It swallows the mouse presses and releases its
// `allowedEventMask` does not admit, so controls below it get no clicks. Made over a parent, it
// covers that parent whole and keeps covering it when the parent (the window) is resized.
//
// While it is shown it also holds the keyboard: Tab and Backtab cycle through the controls on it
// only, in the order they read, nothing it covers takes the focus, and when it goes (hidden, or released while it fades)
// the focus goes back to the control that had it before. Keys no control on it takes reach it:
// Return presses the button the keyboard is on, else the popup's default button, and Escape its
// way out (SheetKeys); neither goes on to a mask below.
class MaskView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor dimColor READ dimColor WRITE setDimColor)
public:
    // Event-type bits as the platform numbers them: left mouse down 1, right mouse down 3.
    static constexpr quint64 kLeftMouseDown = quint64(1) << 1;
    static constexpr quint64 kRightMouseDown = quint64(1) << 3;

    explicit MaskView(const QRect& frame, QWidget* parent = nullptr);
    ~MaskView() override;

    quint64 allowedEventMask() const { return m_allowedEventMask; }
    void setAllowedEventMask(quint64 mask) { m_allowedEventMask = mask; }
    QColor dimColor() const { return m_dimColor; }
    void setDimColor(const QColor& colour);
    // A click (press and release) on the mask itself, in its coordinates: the close-on-outside hook.
    std::function<void(QPoint)> clicked;

    // Gives the keyboard back to where it was before the mask showed; the mask stops holding it.
    void releaseFocus();
    // The Tab stops on the mask, in Tab order: the reading order of where they are shown.
    QList<QWidget*> tabStops() const;
    // The control the keyboard goes back to when the mask goes (the one its popup was opened from).
    QWidget* returnsFocusTo() const { return m_returnFocus; }
    // Whether `w` (a control or a view on a popup) was left by its way out: the last key pressed on
    // the popup holding it was Escape, or the keyboard is on a way out marked for Escape (its
    // Cancel, close or back).
    static bool leftByWayOut(const QWidget* w);
    // Whether a popup's mask over `window` holds its keyboard now.
    static bool holdsKeyboard(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Puts the keyboard on the popup: on the control that already has it there, else its first
    // text field, else its default button, else its first Tab stop.
    Q_INVOKABLE void takeFocusBack();
    // The mask stops holding the keyboard; true when the keyboard is on it (a hand-back is due).
    bool stopHolding();
    // Gives the keyboard back to the control it came from (left by its way out), else to the place
    // nearest it where Return and Space start nothing.
    void handBack();
    bool admits(Qt::MouseButton button) const;
    quint64 m_allowedEventMask = 0;
    QColor m_dimColor = QColor(0, 0, 0, 0);
    bool m_holdsFocus = false;
    QPointer<QWidget> m_returnFocus;
    bool m_returnByKeyboard = false;
    // Where the sheet under this one would send the keyboard: used when the control this one came
    // from goes with that sheet (a sheet that hands over to the next one of its flow).
    QPointer<QWidget> m_handedOverReturn;
    QPointer<QWidget> m_openedFrom;
    bool m_openedByKeyboard = false;
    // Hidden with the keyboard on it: the hand-back waits for the event loop, and where the window
    // passed the keyboard on meanwhile.
    bool m_handBackDue = false;
    QPointer<QWidget> m_windowsPick;
    // Left by its way out (Escape, or its Cancel, close or back pressed): the keyboard goes back to
    // the control it came from. Closed by what it did or on its own, the keyboard lands where
    // Return and Space start nothing (TabOrder::landingFor), so a second Return starts nothing.
    void noteHowLeft();
    bool m_leftByWayOut = false;
};
