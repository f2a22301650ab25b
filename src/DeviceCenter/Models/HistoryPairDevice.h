#pragma once
#include "DeviceCenter/Device/DeviceType.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class HistoryPairDevice;
using HistoryPairDeviceList = std::vector<std::shared_ptr<HistoryPairDevice>>;

// One entry of a paired-device history, as a dongle or a headset reports it. Entries are shared
// objects: a list and a screen may hold the same entry.
class HistoryPairDevice {
public:
    HistoryPairDevice(int order, bool connectedStatus, QString bluetoothAddress, QString deviceName);
    static std::shared_ptr<HistoryPairDevice> make(int order, bool connectedStatus, QString bluetoothAddress,
                                                   QString deviceName);

    int order = 0;
    bool connectedStatus = false;
    QString bluetoothAddress;
    QString deviceName;

    // Both derived from the name on every read.
    DeviceClassType deviceClassType() const;
    DeviceType deviceType() const;

    // Five lines, what the history refresh logs.
    QString description() const;
    // All four stored fields equal (texts compared exactly).
    bool isEqual(const HistoryPairDevice& other) const;
    std::size_t hash() const;

    // "[d1, d2]" of the entries' descriptions.
    static QString describe(const HistoryPairDeviceList& list);
    // Same length and pairwise equal in order.
    static bool listsEqual(const HistoryPairDeviceList& a, const HistoryPairDeviceList& b);

    // Reply decoders. Each returns nothing for a reply too short for its layout or a failed status.

    // Kivo480 and Kivo470 dongles: count byte, then at most count records of 40 bytes: order, connected,
    // address(6), name length, name stored back to front.
    static std::optional<HistoryPairDeviceList> decodeDongleHistory(const QByteArray& value);
    // Parlon3 and Dialon headsets: status, count, then records of 40 bytes: order, address(6),
    // connected, name length, name (NULs removed).
    static std::optional<HistoryPairDeviceList> decodeHeadsetHistory(const QByteArray& value);
    // Parlon2 headset: status, count, then variable records: order, connected, address(6), name length,
    // name.
    static std::optional<HistoryPairDeviceList> decodeParlon2History(const QByteArray& value);
};

// The history order: connected dongles, then connected headsets, then the rest; stable.
HistoryPairDeviceList sortHistoryPairedDevice(const HistoryPairDeviceList& list);
