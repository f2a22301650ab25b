#pragma once
#include "DeviceCenter/Device/DeviceUpdateProtocol.h"
#include "DeviceCenter/Dongle/DongleType.h"

#include <memory>
#include <optional>

class Dongle;

// A dongle (either model) as an updatable item. Cheap to make; every DongleUpdate of one dongle shares
// its stored answers, which live as long as the dongle object. Holds the dongle weakly, also while a
// query is outstanding.
class DongleUpdate final : public DeviceUpdateProtocol {
public:
    explicit DongleUpdate(std::weak_ptr<Dongle> dongle) : m_dongle(std::move(dongle)) {}
    static std::shared_ptr<DongleUpdate> of(const std::shared_ptr<Dongle>& dongle) {
        return std::make_shared<DongleUpdate>(dongle);
    }

    // The backend's product type: Kivo470A 7, Kivo470C 9, Kivo480A and Kivo480C 8.
    static int productType(DongleType type);
    // Absent (logged) when the dongle's edition is unknown.
    static std::optional<int> getProductType(const Dongle& dongle);

    std::shared_ptr<DeviceUpdateViewModel> deviceUpdateViewModel() const override;
    std::optional<UpdateInfo> updateInfo() const override;
    void setUpdateInfo(std::optional<UpdateInfo> info) override;
    std::optional<bool> exitBetaVersion() const override;
    void setExitBetaVersion(std::optional<bool> value) override;
    bool hasUpdateAnswer() const override;
    bool lastCheckFailed() const override;
    void getUpdateInfo(std::function<void(std::optional<UpdateInfo>)> completion) override;
    void getBetaExistInfo(std::function<void(bool)> completion) override;
    // The beta package the user's code unlocks; handed on, never stored.
    void getBetaUpdateInfo(const QString& secretKey, std::function<void(std::optional<UpdateInfo>)> completion);

private:
    std::weak_ptr<Dongle> m_dongle;
};
