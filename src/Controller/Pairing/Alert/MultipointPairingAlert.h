#pragma once
#include "DeviceCenter/Headset/HeadsetType.h"

#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

// The popup that explains multipoint pairing, with the picture of the headset kind it is about. It
// is shown over the dimming mask and closes with OK (or a click outside, when shown that way).
class MultipointPairingAlert : public QWidget {
    Q_OBJECT
public:
    explicit MultipointPairingAlert(QWidget* parent = nullptr);
    ~MultipointPairingAlert() override;

    std::optional<HeadsetType> headsetType() const { return m_headsetType; }
    // Every assignment chooses the picture: the Dialon's own for KTQ, the common one otherwise.
    void setHeadsetType(std::optional<HeadsetType> type);
    QString imageName() const { return m_imageName; }

    QWidget* alertContentView() const { return m_alertContentView; }
    QLabel* titleLab() const { return m_titleLab; }
    QLabel* contentLab() const { return m_contentLab; }
    QPushButton* okBtn() const { return m_okBtn; }
    QLabel* useImageView() const { return m_useImageView; }

    void close();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<HeadsetType> m_headsetType;
    QString m_imageName;
    QWidget* m_alertContentView;
    QLabel* m_titleLab;
    QLabel* m_contentLab;
    QPushButton* m_okBtn;
    QLabel* m_useImageView;
};
