#pragma once
#include <QPointer>
#include <QWidget>

// One row's place in a table of rows: as high as the row is shown, holding its row at the row's full
// height, so that a place that opens or shuts cuts its row off rather than squeezing it, and a row
// that slides moves sideways inside it.
class RowPlace : public QWidget {
public:
    // Takes `view` in, wholly shown, at `height`.
    RowPlace(QWidget* view, int height, QWidget* parent);

    QWidget* view() const { return m_view; }
    int fullHeight() const { return m_height; }
    // The row's height changes: the place follows, as much of it as the row is shown.
    void setFullHeight(int height);
    // Shows `shown` (0 to 1) of the row: the place is that part of the row's height, and the row
    // stands beside it by the part not shown, on the right for a `side` of 1, on the left for -1.
    void setShown(double shown, int side);
    double shown() const { return m_shown; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QPointer<QWidget> m_view;
    int m_height;
    double m_shown = 1.0;
    int m_side = 1;
};
