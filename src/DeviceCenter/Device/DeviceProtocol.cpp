/*
 * Builds the display order in two parts: headsets paired with their dongles, then the dongles not
 * yet placed. With H1 on D1 linked at 10:00, H2 on D2 at 11:00 and a free D3, the result is H2,
 * D2, H1, D1, D3. Null entries are skipped.
 */
#include "DeviceCenter/Device/DeviceProtocol.h"

#include <algorithm>

DeviceList sortDeviceOrderByRule(const DeviceList& devices) {
    DeviceList headsets;
    for (const auto& device : devices) {
        if (device && device->deviceClassType() == DeviceClassType::headset && device->orderingDongle())
            headsets.push_back(device);
    }
    // The strict comparison leaves headsets with equal dates in their incoming order.
    std::stable_sort(headsets.begin(), headsets.end(),
                     [](const auto& a, const auto& b) { return a->deviceLinkDate() > b->deviceLinkDate(); });

    DeviceList head;
    for (const auto& headset : headsets) {
        head.push_back(headset);
        // Read again: the link may have gone since it was collected.
        if (auto dongle = headset->orderingDongle()) head.push_back(dongle);
    }

    DeviceList rest;
    for (const auto& device : devices) {
        if (!device || device->deviceClassType() != DeviceClassType::dongle) continue;
        // Skips dongles already placed behind their headset, which would otherwise be listed
        // again.
        if (std::find(head.begin(), head.end(), device) != head.end()) continue;
        rest.push_back(device);
    }
    std::stable_sort(rest.begin(), rest.end(),
                     [](const auto& a, const auto& b) { return a->deviceLinkDate() > b->deviceLinkDate(); });

    head.insert(head.end(), rest.begin(), rest.end());
    return head;
}
