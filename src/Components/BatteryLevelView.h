#pragma once
#include <QColor>
#include <QWidget>

class QLabel;

// A headset's battery on a device tile: the percentage on the left and, on the right, a 24 x 24
// battery picture whose cavity (x 39...55, y 9...15 in this view) holds a coloured bar whose length
// follows the level. The view is 60 x 24 points.
class BatteryLevelView : public QWidget {
    Q_OBJECT
public:
    static const QColor& green();  // #66c16c
    static const QColor& red();    // #d44a43

    explicit BatteryLevelView(QWidget* parent = nullptr);

    double levelWithParl2() const { return m_levelWithParl2; }
    // Volts (Parlon2): mapped to five fixed steps.
    void setLevelWithParl2(double volts);
    double level() const { return m_level; }
    // Percent. Values below 0 or not finite count as 0; others are shown as given.
    void setLevel(double percent);
    bool isCharging() const { return m_isCharging; }
    void setIsCharging(bool charging);

    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* batteryFrameImg() const { return m_batteryFrameImg; }
    QWidget* batteryLevelView() const { return m_batteryLevelView; }
    QString imageName() const { return m_imageName; }
    QColor barColor() const { return m_barColor; }
    // The bar's length in points as computed (the widget is laid out to whole pixels).
    double barWidth() const { return m_barWidth; }
    QSize sizeHint() const override { return QSize(60, 24); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void initSubviews();
    void setPicture(const QString& name);
    void setBarColor(const QColor& colour);
    void showBar(double width, const QString& title);
    QLabel* m_titleLabel;
    QLabel* m_batteryFrameImg;
    QWidget* m_batteryLevelView;
    double m_levelWithParl2 = 0;
    double m_level = 0;
    bool m_isCharging = false;
    QString m_imageName;
    QColor m_barColor;
    double m_barWidth = 0;
};
