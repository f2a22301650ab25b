#pragma once
#include <QWidget>

// A thin rounded grey frame (#4A4A4A, 1 point, radius 4) with no background.
class ThinLineBorderView : public QWidget {
    Q_OBJECT
public:
    explicit ThinLineBorderView(const QRect& frame = QRect(), QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
