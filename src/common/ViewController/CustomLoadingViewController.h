#pragma once
#include <QWidget>

class ActivityIndicator;

// The process-wide busy spinner: a grey 81 x 81 rounded box with a spinning indicator, laid over the
// host screen's whole window (following its size), swallowing clicks and Escape while it is shown.
// Calls are not counted: one hide ends them all, and a second show on another host leaves it on the
// first.
class CustomLoadingViewController : public QWidget {
    Q_OBJECT
public:
    static CustomLoadingViewController& shared();
    // Host absent: the current screen; none visible: nothing happens.
    static void showLoading(QWidget* host = nullptr);
    static void hideLoading();

    QWidget* loadingView() const { return m_loadingView; }
    // The host the spinner is attached to, if any.
    QWidget* host() const { return parentWidget(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CustomLoadingViewController();
    void viewDidLoad();
    QWidget* m_loadingView = nullptr;
    ActivityIndicator* m_indicator = nullptr;
};
