#pragma once
#include <QColor>
#include <QFont>
#include <QPushButton>

// The action button of the sign-in screens: its colours and font follow a three-value state that
// the screen decides. `disable` and `normal` look alike; only `disable` refuses clicks.
class AuthEntureButton : public QPushButton {
    Q_OBJECT
public:
    enum class ButtonState : int { disable = 0, normal = 1, clickable = 2 };

    explicit AuthEntureButton(QWidget* parent = nullptr);

    ButtonState buttonState() const { return m_buttonState; }
    void setButtonState(ButtonState state);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    QColor backgroundColorForNormal() const { return m_backgroundColorForNormal; }
    void setBackgroundColorForNormal(const QColor& colour);
    QColor backgroundColorForClickable() const { return m_backgroundColorForClickable; }
    void setBackgroundColorForClickable(const QColor& colour);
    QColor titleColorForNormal() const { return m_titleColorForNormal; }
    void setTitleColorForNormal(const QColor& colour);
    QColor titleColorForClickable() const { return m_titleColorForClickable; }
    void setTitleColorForClickable(const QColor& colour);
    QFont fontForNormal() const { return m_fontForNormal; }
    void setFontForNormal(const QFont& font);
    QFont fontForClickable() const { return m_fontForClickable; }
    void setFontForClickable(const QFont& font);

    // The plain title; the state's colour and font come back at the next full re-apply.
    void setTitle(const QString& title);

    // While a request of this button is under way it takes no press, whatever its state, so one
    // press sends one request; the look stays that of the state, and the keyboard on it stays.
    void setWaiting(bool waiting);
    bool isWaiting() const { return m_waiting; }

    // What is painted now.
    QColor shownBackground() const { return m_shownBackground; }
    QColor shownTitleColor() const { return m_shownTitleColor; }
    QFont shownFont() const { return m_shownFont; }

protected:
    virtual void updateButtonAppearance();
    void paintEvent(QPaintEvent* event) override;

private:
    bool isNormalLook() const { return m_buttonState != ButtonState::clickable; }
    void applyEnabled();

    ButtonState m_buttonState = ButtonState::disable;
    double m_cornerRadius = 5;
    QColor m_backgroundColorForNormal;
    QColor m_backgroundColorForClickable;
    QColor m_titleColorForNormal;
    QColor m_titleColorForClickable;
    QFont m_fontForNormal;
    QFont m_fontForClickable;
    QColor m_shownBackground;
    QColor m_shownTitleColor;
    QFont m_shownFont;
    bool m_waiting = false;
};
