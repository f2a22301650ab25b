#pragma once
#include "Components/HoverButton.h"

// A link-style button: the title (looked up as a localisation key) underlined in #BABABA at 12 px,
// with the "area_arrow" picture on its right.
class UnderlineTextArrowButton : public HoverButton {
    Q_OBJECT
public:
    explicit UnderlineTextArrowButton(QWidget* parent = nullptr);

    double horizontalPadding = 4.0;
    double verticalPadding = 0.0;

    // The title as drawn.
    QString shownTitle() const;
    QSize sizeHint() const override;
    // The natural size without the paddings.
    QSize plainSizeHint() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
