#pragma once
#include "Components/HoverButton.h"

#include <QWidget>
#include <functional>
#include <memory>

class DeviceUpdateProtocol;
class QLabel;
class QPushButton;

// The row's button: padding added once to its natural size, picture right of the title.
class UpdateButton : public HoverButton {
    Q_OBJECT
public:
    explicit UpdateButton(QWidget* parent = nullptr);
    double horizontalPadding = 12;
    double verticalPadding = 0;
    QSize sizeHint() const override;
};

// One row of the Software Updates page: an updatable item (a dongle, a headset or the application)
// with its name and versions and one of three looks: up to date (a tick, no action), update
// available ("Update now" on orange with "Release notes"), or unknown while no check of the item
// has been answered: "Version unknown" while none has yet, "Check failed" when the latest one
// failed (never shown as up to date). An answered check decides by the item's rule: only an offer makes it out of date. A "Beta" link appears when the backend offers a
// beta version. The first row is headed "Device" when it shows a device; the application's row is
// headed "Software", with a separator above unless it is the first row. Decides nothing: its two
// actions hand the item back to the page.
class UpdatesDeviceCell : public QWidget {
    Q_OBJECT
public:
    enum class Look { upToDate, updateAvailable, unknown };

    explicit UpdatesDeviceCell(QWidget* parent = nullptr);

    // `isSoftware`: the item is the application itself.
    void updateWithModel(std::shared_ptr<DeviceUpdateProtocol> device, bool isSoftware, int index);

    std::function<void(std::shared_ptr<DeviceUpdateProtocol>)> updateActionBlock;
    std::function<void(std::shared_ptr<DeviceUpdateProtocol>)> updateBetaActionBlock;

    void updateAction();
    void updateBetaAction();

    // What the row shows.
    Look look() const { return m_look; }
    // The unknown look because the item's latest check failed ("Check failed").
    bool checkFailed() const { return m_checkFailed; }
    int index() const { return m_index; }
    QLabel* cellTitle() const { return m_cellTitle; }
    QWidget* infoView() const { return m_infoView; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* currentVersionLabel() const { return m_currentVersionLabel; }
    QLabel* latestVersionLabel() const { return m_latestVersionLabel; }
    UpdateButton* updateBtn() const { return m_updateBtn; }
    QPushButton* usbReleaseNote() const { return m_usbReleaseNote; }
    QPushButton* betaBtn() const { return m_betaBtn; }
    QWidget* line() const { return m_line; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void setLook(Look look);

    QLabel* m_cellTitle;
    QWidget* m_line;
    QWidget* m_infoView;
    QLabel* m_titleLabel;
    QLabel* m_currentVersionLabel;
    QLabel* m_latestVersionLabel;
    UpdateButton* m_updateBtn;
    QPushButton* m_usbReleaseNote;
    QPushButton* m_betaBtn;
    std::shared_ptr<DeviceUpdateProtocol> m_device;
    bool m_isSoftware = false;
    int m_index = 0;
    Look m_look = Look::updateAvailable;
    bool m_checkFailed = false;
};
