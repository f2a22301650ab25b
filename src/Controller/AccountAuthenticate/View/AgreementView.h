#pragma once
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QTextEdit;

// The body of a popup announcing an updated user agreement: a title, the scrolling text and a
// "Close" button that hides the popup. No code creates it.
class AgreementView : public QWidget {
    Q_OBJECT
public:
    explicit AgreementView(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_titleLabel; }
    QWidget* topLineView() const { return m_topLineView; }
    QTextEdit* contentLabel() const { return m_contentLabel; }
    QWidget* bottomLineView() const { return m_bottomLineView; }
    QPushButton* closeButton() const { return m_closeButton; }

    void closeButtonTapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupViews();
    void applyConstraints();
    QLabel* m_titleLabel;
    QWidget* m_topLineView;
    QTextEdit* m_contentLabel;
    QWidget* m_bottomLineView;
    QPushButton* m_closeButton;
};
