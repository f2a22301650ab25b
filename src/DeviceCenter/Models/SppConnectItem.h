#pragma once
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// One SPP link slot of a Kivo480/Kivo470 dongle's table, or one SPP link report of its listener.
struct SppConnectItem {
    int order = 0;
    QString uuid;     // four upper-case hex digits in listener reports; empty in table slots
    bool status = false;
    QString bluetoothAddress;

    SppConnectItem() = default;
    SppConnectItem(int order_, QString uuid_, bool status_, QString bluetoothAddress_)
        : order(order_), uuid(std::move(uuid_)), status(status_), bluetoothAddress(std::move(bluetoothAddress_)) {}

    bool operator==(const SppConnectItem&) const = default;

    // Table reply: count byte, then at most count records of 8 bytes (order, status, address).
    // Nothing for an empty reply or a record cut short.
    static std::optional<std::vector<SppConnectItem>> decodeTable(const QByteArray& value);
    // Listener report: address(6), UUID (16-bit LE), status (32-bit LE). Nothing when shorter.
    static std::optional<SppConnectItem> decodeReport(const QByteArray& value);
};
