#pragma once
#include <QMap>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

// One product of the feedback product grid: its picture, outlined in the accent colour while it is
// the current choice, on a lighter ground while the keyboard is on it. Clicks, and
// Space or Return while the keyboard is on it, pass a one-second throttle of their own. Read by
// screen readers as a list item named by its product in the application's language, selected
// while it is the choice.
class FeedbackProductViewItem : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackProductViewItem(QWidget* parent = nullptr);

    QLabel* productImageView = nullptr;
    std::function<void()> clickAction;
    std::function<void()> throttleAction;

    void configure(const QMap<QString, QString>& product, bool isSelected, std::function<void()> clickAction);
    void handleClick();
    bool isSelected() const { return m_selected; }
    // The product's key in the table ("None" for no product); the tile is read by its translation.
    QString productName() const { return m_name; }
    // Reads the product's name again in the application's language.
    void retranslate();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
    QString m_name;
};
