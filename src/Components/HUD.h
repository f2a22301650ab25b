#pragma once
#include <QWidget>

class QLabel;

// A black rounded message box with a centred white label. It has no timer: callers show it with
// ViewPopup::show and hide it after their own delay. It reads as an alert named by its text (its
// label is not read again on its own), spoken when it is shown with `announce()`.
class HUD : public QWidget {
    Q_OBJECT
public:
    explicit HUD(const QRect& frame = QRect(), QWidget* parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString& text);
    // Has the message spoken as it reads now, wherever the keyboard is.
    void announce();
    QLabel* textLabel() const { return m_textLabel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setupViews();
    QString m_text;
    QLabel* m_textLabel;
};
