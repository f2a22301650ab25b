#pragma once
#include <QStringList>
#include <QWidget>

class QLabel;

// Short messages shown one after another, 2 s each, in a dark rounded box centred on the current
// screen; messages that arrive meanwhile wait in order. One process-wide instance, laid over the
// host screen while there is something to show.
class CustomTipsViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowMs = 2000;
    static CustomTipsViewController& shared();
    // Host absent: the current screen; none: the message is dropped.
    static void showTips(const QString& message, QWidget* in = nullptr);

    QWidget* tipsView() const { return m_tipsView; }
    QLabel* messageLabel() const { return m_messageLabel; }
    const QStringList& messageQueue() const { return m_messageQueue; }
    bool isShowingMessage() const { return m_isShowingMessage; }
    QWidget* host() const { return parentWidget(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CustomTipsViewController();
    void setupTipsView();
    void showNextMessage();
    void showTip(const QString& message);  // one message and its 2-second timer
    void placeBox();
    QWidget* m_tipsView = nullptr;
    QLabel* m_messageLabel = nullptr;
    QStringList m_messageQueue;
    bool m_isShowingMessage = false;
};
