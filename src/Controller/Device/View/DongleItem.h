#pragma once
#include "Controller/Device/View/DeviceTile.h"

#include <functional>
#include <memory>

class Dongle;

// The tile of a connected dongle. Only a Kivo480 tile opens a settings page: a Kivo470 tile hides
// its settings button and ignores clicks.
class DongleItem : public DeviceTile {
    Q_OBJECT
public:
    explicit DongleItem(QWidget* parent = nullptr);

    std::function<void(const std::shared_ptr<Dongle>&)> updateAction;
    std::function<void(const std::shared_ptr<Dongle>&)> dongleAction;

    std::shared_ptr<Dongle> dongle() const { return m_dongle.lock(); }
    void updateViewWithModel(const std::shared_ptr<Dongle>& dongle);
    QPushButton* squareButton() const { return m_squareButton; }

protected:
    bool isLatestVersion() const override;
    void handleUpdateAction() override;
    void handleItemAction() override;

private:
    static bool isKivo470(const Dongle& dongle);
    QPushButton* m_squareButton;
    std::weak_ptr<Dongle> m_dongle;
};
