#pragma once
#include <QWidget>

class QLabel;
class QPushButton;
class UpdateView;

// What both device tiles share: the 320 x 456 card with its hover colours, the name picture at the
// top, the device picture (a flat button), the bottom strip and the update badge in it. A click on
// the card or the picture is the tile's open action; a click on the badge its update action.
class DeviceTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 456;

    explicit DeviceTile(QWidget* parent = nullptr);
    ~DeviceTile() override;

    QPushButton* mainImageButton() const { return m_mainImage; }
    QLabel* nameImageView() const { return m_nameImage; }
    QWidget* bottomView() const { return m_bottomView; }
    UpdateView* updateView() const { return m_updateView; }
    QColor backgroundColor() const { return m_background; }

protected:
    virtual void handleUpdateAction() = 0;
    virtual void handleItemAction() = 0;
    void setNamePicture(const QString& name);
    void setDevicePicture(const QString& name);
    // The control is read with the device's name after its own ("Settings: Kivo480").
    void readWithDeviceName(QWidget* control);
    // Whether the device's stored update answer says it runs the newest firmware (also when gone).
    virtual bool isLatestVersion() const = 0;
    // The badge is shown when a newer firmware is known, or always in update-debug mode 1. It follows
    // every change of the stored answer, which the Software Updates page reads too.
    void refreshUpdateBadge();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPushButton* m_mainImage;
    QLabel* m_nameImage;
    QWidget* m_bottomView;
    UpdateView* m_updateView;
    QColor m_background;
    quint64 m_updateObserver = 0;
};
