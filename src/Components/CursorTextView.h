#pragma once
#include <QTextBrowser>

// A read-only text view with the pointing hand over its whole area whose natural height is the
// height of its laid-out text at its current width.
class CursorTextView : public QTextBrowser {
    Q_OBJECT
public:
    explicit CursorTextView(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The text browser swaps the cursor as the pointer crosses links; the hand is put back after
    // every move so it never stays an arrow or a text beam.
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
};
