#pragma once
#include <QWidget>

class QLabel;

// The content of a small explanatory tip: a dark rectangle with centred, word-wrapped white text that
// resizes itself to its text (measured against the current width - 20) whenever the text is set.
// Callers put it into a Qt::Popup, which gives the placement and the closing on an outside click.
class PopoverTipView : public QWidget {
    Q_OBJECT
public:
    explicit PopoverTipView(const QRect& frame = QRect(), QWidget* parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString& text);
    QLabel* textLabel() const { return m_textLabel; }
    // Shows the tip in a transient popup under `anchor`.
    void showRelativeTo(QWidget* anchor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupViews();
    QString m_text;
    QLabel* m_textLabel;
};
