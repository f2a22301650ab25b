#pragma once
#include <QColor>
#include <QWidget>

// A horizontal pill-shaped progress bar: a full-width track and a fill whose width follows the
// fraction, clamped to 0...1 (not a number counts as 0).
class ProgressView : public QWidget {
    Q_OBJECT
public:
    explicit ProgressView(QWidget* parent = nullptr);

    QColor progressColor() const { return m_progressColor; }
    void setProgressColor(const QColor& c);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& c);
    double progress() const { return m_progress; }
    void setProgress(double progress);

    QRectF trackRect() const;
    QRectF fillRect() const;
    double cornerRadius() const { return height() * 0.5; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_progressColor;
    QColor m_backgroundColor;
    double m_progress = 0;
};
