#pragma once
#include <QWidget>

class QLabel;
class QFrame;

// One sidebar row: icon, title and a rounded highlight (#4A4A4A when selected, half of that while
// the pointer is over an unselected row). From the keyboard the sidebar is one Tab stop, its
// selected row; the arrow keys ask for the row above or below.
class MenuCellView : public QWidget {
    Q_OBJECT
public:
    explicit MenuCellView(int row, QWidget* parent = nullptr);

    QLabel* iconView() const { return m_iconView; }
    QLabel* textLabel() const { return m_textLabel; }
    QFrame* selectedView() const { return m_selectedView; }
    int row() const { return m_row; }

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    void prepareForReuse();
    // The highlight's colour as painted now.
    QColor highlightColor() const { return m_highlight; }

    // The title's size: 13 px, and no smaller than 10 px where a sidebar is short of room.
    static constexpr int kTitlePixelSize = 13;
    static constexpr int kSmallestTitlePixelSize = 10;
    void setTitlePixelSize(int pixelSize);
    // The width the row needs to show its whole title at `pixelSize`.
    int widthFor(int pixelSize) const;

signals:
    void clicked(int row);
    // Up (-1) or Down (+1) was pressed on this row.
    void stepRequested(int row, int step);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintHighlight(const QColor& colour);
    // Room around the title: the left edge, the icon and its gap, the right edge. The highlight
    // stands 8 px inside the row; the title ends 6 px inside the highlight, never on its edge.
    static constexpr int kHighlightInset = 8;
    static constexpr int kLeftMargin = 18;
    static constexpr int kRightMargin = kHighlightInset + 6;
    static constexpr int kIconSize = 20;
    static constexpr int kIconGap = 10;

    int m_row;
    bool m_selected = false;
    // Whether the focus came from the keyboard, so the row shows its ring.
    bool m_ringShown = false;
    QColor m_highlight = Qt::transparent;
    QLabel* m_iconView;
    QLabel* m_textLabel;
    QFrame* m_selectedView;
};
