#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// The sheet shown when a dongle cannot open its data link to the headset it is connected to. At
// most one is up at a time: `isShown` holds from its appearance to its disappearance.
class ConnectSppErrorAlert : public QDialog {
    Q_OBJECT
public:
    explicit ConnectSppErrorAlert(QWidget* parent = nullptr);

    static bool& isShown();
    // Presents one on `presenter` (the current screen) unless one is up; false when nothing was shown.
    // The device side logs the request ("spp.showErrorAlert") before it asks.
    static bool present(QWidget* presenter);

    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* tipsLabel() const { return m_tipsLabel; }
    QPushButton* closeButton() const { return m_closeButton; }

    void cancleAction();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_titleLabel;
    QLabel* m_tipsLabel;
    QPushButton* m_closeButton;
};
