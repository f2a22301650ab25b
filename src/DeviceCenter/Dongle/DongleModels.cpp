/*
 * Gives `Dongle` callbacks that choose the dongle class from the USB product ID and reach a
 * headset's teardown and name, both accepting a null headset.
 */
#include "DeviceCenter/Dongle/DongleModels.h"

#include "DeviceCenter/Dongle/Dongle470.h"
#include "DeviceCenter/Dongle/Dongle480.h"
#include "DeviceCenter/Headset/Headset.h"

void registerDongleModels() {
    Dongle::ModelHooks hooks;
    hooks.createDongle = [](const Platform::HidDeviceInfo& device) -> std::shared_ptr<Dongle> {
        // A missing product ID leaves `type` empty, which equals neither Kivo470 edition, so the
        // device becomes a Dongle480.
        const auto type = device.productID ? fromRaw<DongleType>(*device.productID) : std::nullopt;
        if (type == DongleType::Kivo470A || type == DongleType::Kivo470C) return std::make_shared<Dongle470>(device);
        return std::make_shared<Dongle480>(device);
    };
    hooks.headsetDestroy = [](const std::shared_ptr<Headset>& headset) {
        if (headset) headset->headsetDestroy();
    };
    hooks.headsetName = [](const std::shared_ptr<Headset>& headset) {
        return headset ? headset->headsetName() : QString();
    };
    Dongle::registerModels(std::move(hooks));
}
