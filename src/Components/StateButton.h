#pragma once
#include <QColor>
#include <QMap>
#include <QPushButton>
#include <optional>

// The standard filled action button: normal, disabled (not clickable) and clickable (the orange call
// to action), each with its own background and title colour.
class StateButton : public QPushButton {
    Q_OBJECT
public:
    enum class ButtonState : int { normal = 0, disabled = 1, clickable = 2 };
    static std::optional<ButtonState> fromRaw(int raw);

    explicit StateButton(QWidget* parent = nullptr);

    ButtonState buttonState() const { return m_buttonState; }
    // Every assignment (the same value included) reapplies the colours.
    void setButtonState(ButtonState state);
    qint64 buttonStateInt() const { return m_buttonStateInt; }
    // 1 disabled, 2 clickable, anything else normal.
    void setButtonStateInt(qint64 value);

    // While a request of this button is under way it takes no press, whatever its state, so one
    // press sends one request; it looks and reads as unavailable (the disabled state's colours), and
    // the keyboard on it stays. Its state's look comes back when the wait ends.
    void setWaiting(bool waiting);
    bool isWaiting() const { return m_waiting; }

    QMap<ButtonState, QColor> backgroundColors;
    QMap<ButtonState, QColor> textColors;
    // Applied at creation only.
    double cornerRadius = 3.0;

    // What the button shows now (applied at the last state assignment).
    std::optional<QColor> shownBackground() const { return m_shownBackground; }
    QColor shownTitleColor() const { return m_shownTitleColor; }
    double shownCornerRadius() const { return m_appliedCornerRadius; }

protected:
    virtual void updateButtonAppearance();
    void paintEvent(QPaintEvent* event) override;

private:
    ButtonState m_buttonState = ButtonState::normal;
    qint64 m_buttonStateInt = 0;
    std::optional<QColor> m_shownBackground;
    QColor m_shownTitleColor;
    double m_appliedCornerRadius = 3.0;
    bool m_waiting = false;
};
