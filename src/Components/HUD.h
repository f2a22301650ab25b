#pragma once
#include <QWidget>

class QLabel;

// A black rounded message box with a centred white label. It has no timer: callers show it with
// ViewPopup::show and hide it after their own delay.
class HUD : public QWidget {
    Q_OBJECT
public:
    explicit HUD(const QRect& frame = QRect(), QWidget* parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString& text);
    QLabel* textLabel() const { return m_textLabel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setupViews();
    QString m_text;
    QLabel* m_textLabel;
};
