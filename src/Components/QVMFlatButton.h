#pragma once
#include "AppStyle/PlatformColors.h"
#include "Components/HoverButton.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <array>

class QVariantAnimation;

// A push button drawn entirely by itself: a rounded bordered background, a flat-coloured icon cut
// from an image's shape, an optional alternate icon and a title, with an off and an on colour set.
// A press turns it on and it stays on until a screen calls setOn(false): groups of these are
// radio-style lists.
class QVMFlatButton : public HoverButton {
    Q_OBJECT
public:
    enum class ImagePosition : int { noImage = 0, imageOnly = 1, imageLeft = 2, imageRight = 3, imageBelow = 4, imageAbove = 5, imageOverlaps = 6 };

    explicit QVMFlatButton(QWidget* parent = nullptr);

    bool mouseDown = false;
    bool momentary = true;
    double onAnimationDuration = 0.0;
    double offAnimationDuration = 0.1;

    double glowRadius() const { return m_glowRadius; }
    void setGlowRadius(double v);
    float glowOpacity() const { return m_glowOpacity; }
    void setGlowOpacity(float v);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double v);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double v);
#define TARVO_FLAT_COLOUR(getter, setter) \
    QColor getter() const { return m_##getter; } \
    void setter(const QColor& c) { m_##getter = c; animateColor(isOn()); }
    TARVO_FLAT_COLOUR(borderColor, setBorderColor)
    TARVO_FLAT_COLOUR(activeBorderColor, setActiveBorderColor)
    TARVO_FLAT_COLOUR(buttonColor, setButtonColor)
    TARVO_FLAT_COLOUR(activeButtonColor, setActiveButtonColor)
    TARVO_FLAT_COLOUR(iconColor, setIconColor)
    TARVO_FLAT_COLOUR(activeIconColor, setActiveIconColor)
    TARVO_FLAT_COLOUR(textColor, setTextColor)
    TARVO_FLAT_COLOUR(activeTextColor, setActiveTextColor)
#undef TARVO_FLAT_COLOUR
    QMargins contentEdgeInset() const { return m_contentEdgeInset; }
    void setContentEdgeInset(QMargins m);

    void setTitle(const QString& title);
    QString title() const { return text(); }
    void setTitleFont(const QFont& font);
    void setImage(const QPixmap& image);
    void setAlternateImage(const QPixmap& image);
    void setImagePosition(ImagePosition p);
    void setIsEnabled(bool enabled);

    bool isOn() const { return m_state; }
    void setOn(bool on);
    void animateColor(bool on);

    // The layers' model values, as a running colour animation ends.
    QColor layerBackground() const { return m_layerBackground; }
    QColor layerBorder() const { return m_layerBorder; }
    QColor titleForeground() const { return m_titleForeground; }
    QColor iconBackground() const { return m_iconBackground; }
    QColor alternateIconBackground() const { return m_alternateIconBackground; }
    QColor glowColor() const { return m_glowColor; }
    // The colours drawn at this moment: they follow the model values through the state's fade.
    QColor shownBackground() const { return m_shown[kBackground]; }
    QColor shownBorder() const { return m_shown[kBorder]; }
    QRect iconFrame() const {
        layoutTitleAndImage();
        return m_iconFrame;
    }
    QRect titleFrame() const {
        layoutTitleAndImage();
        return m_titleFrame;
    }
    // How many colour animations were started (a colour already shown starts none).
    int animationsStarted() const { return m_animationsStarted; }
    double alphaValue() const { return isEnabled() ? 1.0 : 0.5; }

    void mouseExited() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The title and image are placed again the next time they are needed (painted or asked for).
    void positionTitleAndImage();

private:
    void layoutTitleAndImage() const;
    // The animated colours, by layer.
    enum Shown : int { kBackground, kBorder, kIcon, kAlternateIcon, kGlow, kShownCount };
    void animate(QColor& model, Shown shown, const QColor& target, double duration);
    bool m_state = false;
    double m_glowRadius = 0;
    float m_glowOpacity = 0;
    double m_cornerRadius = 4;
    double m_borderWidth = 1;
    QColor m_borderColor{0x55, 0x55, 0x55};  // the platform's dark grey: white at one third
    QColor m_activeBorderColor{Qt::white};
    QColor m_buttonColor{Qt::white};
    QColor m_activeButtonColor{Qt::white};
    QColor m_iconColor = PlatformColors::gray();
    QColor m_activeIconColor{Qt::black};
    QColor m_textColor = PlatformColors::gray();
    QColor m_activeTextColor = PlatformColors::gray();
    QMargins m_contentEdgeInset;
    QPixmap m_image;
    QPixmap m_alternateImage;
    ImagePosition m_imagePosition = ImagePosition::noImage;
    QColor m_layerBackground;
    QColor m_layerBorder;
    QColor m_titleForeground;
    QColor m_iconBackground;
    QColor m_alternateIconBackground;
    QColor m_glowColor = Qt::transparent;
    mutable QRect m_iconFrame;
    mutable QRect m_titleFrame;
    mutable bool m_framesStale = true;
    int m_animationsStarted = 0;
    std::array<QColor, kShownCount> m_shown{QColor(Qt::transparent), QColor(Qt::transparent), QColor(Qt::transparent),
                                            QColor(Qt::transparent), QColor(Qt::transparent)};
    std::array<QPointer<QVariantAnimation>, kShownCount> m_running;
};
