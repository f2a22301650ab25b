#pragma once
#include "DeviceCenter/Device/DeviceUpdateProtocol.h"
#include "DeviceCenter/Headset/HeadsetType.h"

#include <memory>
#include <optional>
#include <source_location>

class Headset;

// A headset as an updatable item. Cheap to make; every HeadsetUpdate of one headset shares its stored
// answers, which live as long as the headset object. Holds the headset weakly, also while a query is
// outstanding.
class HeadsetUpdate final : public DeviceUpdateProtocol {
public:
    explicit HeadsetUpdate(std::weak_ptr<Headset> headset) : m_headset(std::move(headset)) {}
    static std::shared_ptr<HeadsetUpdate> of(const std::shared_ptr<Headset>& headset) {
        return std::make_shared<HeadsetUpdate>(headset);
    }

    // The backend's product type: MZK (Parlon2) 10, JWN (Parlon3) 11, KTQ (Dialon) 5, Invalid none.
    static std::optional<int> productType(HeadsetType type);
    static std::optional<int> getProductType(const Headset& headset);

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
    // The product type of a live headset; none for a gone one, and none (logged at `loc`) for an unknown type.
    static std::optional<int> checkedProductType(const std::shared_ptr<Headset>& headset,
                                                 const std::source_location& loc = std::source_location::current());
    // The version, asking the headset first when it has not reported one (stored on the headset), with
    // the headset's address as it stands once the version is known (empty when the headset has gone).
    static void withVersion(const std::weak_ptr<Headset>& weak,
                            std::function<void(QString version, bool asked, QString address)> next);

    std::weak_ptr<Headset> m_headset;
};
