#pragma once
#include <QWidget>

class QLabel;

// The update badge of a device tile: a rounded pill with the update picture and "Update". It lights
// up while the pointer is over it and tells its tile when it is clicked, or pressed with Space or
// Return when the keyboard is on it.
class UpdateView : public QWidget {
    Q_OBJECT
public:
    // At least this wide; wider where the title needs it.
    static constexpr int kMinimumWidth = 104;
    explicit UpdateView(QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }
    bool isHighlighted() const { return m_highlighted; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Matches the highlight to where the pointer is now, so a badge shown under a resting pointer
    // lights up without a mouse movement.
    void syncHighlight();
    void fitToTitle();
    QLabel* m_title;
    bool m_highlighted = false;
};
