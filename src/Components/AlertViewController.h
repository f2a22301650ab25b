#pragma once
#include <QWidget>

class QLabel;

// The content of a floating message window: one centred, non-wrapping label.
class AlertViewController : public QWidget {
    Q_OBJECT
public:
    explicit AlertViewController(QWidget* parent = nullptr);
    void configureAlert(const QString& message);
    QLabel* alertLabel() const { return m_alertLabel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_alertLabel;
};
