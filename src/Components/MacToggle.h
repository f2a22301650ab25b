#pragma once
#include <QColor>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QVariantAnimation;

// The application's on/off switch: a rounded track and a round knob with a soft shadow, all sized
// from one number, the height h. A click moves the knob in 0.3 s; while the button is held the knob
// stretches by a quarter of its diameter. It can ask its owner to confirm first and reports only
// click-made changes, after their animation. All switches share one guard: a click released less
// than 0.5 s (monotonic time) after the last accepted one is ignored and logged.
// From the keyboard it is a check box: Tab reaches it (with the application's ring round it), Space
// acts as a click, and assistive technologies read it as a check box with its state.
class MacToggle : public QWidget {
    Q_OBJECT
public:
    using Completion = std::function<void(bool)>;
    static constexpr int kAnimationMs = 300;
    static constexpr int kGuardMs = 500;

    explicit MacToggle(double height = 44.0, QWidget* parent = nullptr);
    ~MacToggle() override;

    std::function<void(bool)> callback;
    bool isNeedForSure = false;
    std::function<void(Completion)> needForSureBlock;

    bool isOn() const { return m_isOn; }
    void setIsOn(bool on);
    bool isUserInteraction() const { return m_isUserInteraction; }
    bool hasToggleBorder() const { return m_hasToggleBorder; }
    void setHasToggleBorder(bool on);
    double outlineWidth() const { return m_outlineWidth; }
    void setOutlineWidth(double width);
    double toggleBorderWidth() const { return m_toggleBorderWidth; }
    void setToggleBorderWidth(double width);
    double radius() const;
    void setRadius(double radius);
    QColor outlineColor() const { return m_outlineColor; }
    void setOutlineColor(const QColor& c);
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& c);
    QColor toggleColor() const { return m_toggleColor; }
    void setToggleColor(const QColor& c);
    QColor backColor() const { return m_backColor; }
    void setBackColor(const QColor& c);
    bool isEnabled() const { return m_isEnabled; }
    void setIsEnabled(bool on);
    // The switch's opacity: 1 enabled, 0.5 disabled.
    double alphaValue() const { return m_isEnabled ? 1.0 : 0.5; }

    // Geometry and look as laid out (targets, not the frames of a running animation).
    double switchHeight() const { return m_height; }
    double knobDiameter() const { return m_height - 2 * m_outlineWidth; }
    double knobLeft() const { return m_knobLeft; }
    double knobWidth() const { return m_knobWidth; }
    double onPos() const { return (2 * m_height + 6) - knobDiameter() - m_outlineWidth; }
    double trackBorderWidth() const { return m_trackBorderWidth; }
    QColor trackBorderColor() const { return m_trackBorderColor; }
    double trackCornerRadius() const { return m_radius ? *m_radius : m_height * 0.5; }
    double knobCornerRadius() const { return m_radius ? *m_radius - m_outlineWidth : knobDiameter() * 0.5; }
    double knobBorderWidth() const { return m_knobBorderWidth; }
    QColor knobColor() const { return m_knobColor; }

    // The process-wide time of the last accepted click (tests reset it).
    static std::optional<std::chrono::milliseconds>& lastButtonPressTime();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class MacToggleAccessible;
    // A click's effect, from the mouse, Space or an assistive technology's press.
    void click();
    void setUserInteraction(bool on);
    void layoutSwitch(bool resettingLayout);
    void animate(std::function<void()> completion);
    void animateKnob(double left, double width);
    void returnKnobToRest();

    double m_height = 44.0;
    std::optional<double> m_radius;
    bool m_isUserInteraction = false;
    bool m_isOn = false;
    bool m_hasToggleBorder = true;
    double m_outlineWidth = 0.0;
    double m_toggleBorderWidth = 2.0;
    QColor m_outlineColor = QColor(0xAA, 0xAA, 0xAA);
    QColor m_fillColor = QColor(0xAA, 0xAA, 0xAA);
    QColor m_toggleColor;
    QColor m_backColor;
    bool m_isEnabled = true;

    double m_knobLeft = 0;
    double m_knobWidth = 0;
    double m_shownKnobLeft = 0;
    double m_shownKnobWidth = 0;
    double m_trackBorderWidth = 0;
    QColor m_trackBorderColor;
    double m_knobBorderWidth = 2.0;
    QColor m_knobColor = Qt::white;
    QVariantAnimation* m_knobAnimation = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
