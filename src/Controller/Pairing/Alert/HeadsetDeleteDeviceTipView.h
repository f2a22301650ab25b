#pragma once
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

// A small question with Cancel and Confirm, shown in a popover beside the control that asked. The
// panel neither closes its popover nor acts by itself: it runs the closures its user sets.
class HeadsetDeleteDeviceTipView : public QWidget {
    Q_OBJECT
public:
    explicit HeadsetDeleteDeviceTipView(QWidget* parent = nullptr);

    QLabel* titleLab() const { return m_titleLab; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* deleteButton() const { return m_deleteButton; }

    // What the question is about, for assistive technologies: the question and its Confirm are
    // described by it ("Laptop 004"), so the user hears what Confirm deletes. Shown text stays.
    void setSubject(const QString& subject);

    std::function<void()> cancelAction;
    std::function<void()> deleteAction;

    void handleCancel();
    void handleDelete();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_titleLab;
    QPushButton* m_cancelButton;
    QPushButton* m_deleteButton;
};
