/*
 * Turns the paired-device replies of dongles and headsets into lists of shared entries, and
 * compares, describes and sorts such lists. Two decoders cut the reply into 40-byte slots with
 * chunks and read the name through nameField; the third walks variable-length records with a
 * running offset. A reply holding fewer records than its count byte promises still gives a list.
 * Class and type are not stored but worked out from the name, so a wrongly decoded name also
 * changes the sorting.
 */
#include "DeviceCenter/Models/HistoryPairDevice.h"

#include "Stability/Logger.h"
#include "Stability/LogRedaction.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <functional>

namespace {

// Gives twelve hex digits without separators, in the byte order of the reply: 0A 1B 2C 3D 4E 5F
// becomes 0A1B2C3D4E5F. SppConnectItem builds its addresses in the same form, so the two texts can
// be compared directly.
QString addressText(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.left(6).toHex()).toUpper();
}

// The dongles store names back to front; reverse by user-perceived character, so a letter keeps its
// combining marks and an emoji sequence stays whole.
QString reversed(const QString& text) {
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder starts at position 0, so the first call already gives the end of the first
    // cluster, and -1 follows the last boundary. Prepending each cluster is what turns the order
    // round.
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start) clusters.prepend(text.mid(start, end - start));
        start = end;
    }
    return clusters.join(QString());
}

// The name field of a fixed 40-byte record: its length byte may promise more than the record holds,
// and then the name is what the record holds (counted in `cut`).
QByteArray nameField(const QByteArray& record, int& cut) {
    // The caller must have checked for 9 bytes. A 40-byte record has room for 31 name bytes: a
    // length byte of 35 makes 44, which is over 40, so the cut is counted and mid returns the 31
    // bytes present.
    const qsizetype length = quint8(record.at(8));
    if (9 + length > record.size()) ++cut;
    return record.mid(9, length);
}

// One line for a reply, however many of its records had their names cut.
void logCutNames(int cut, qsizetype records) {
    if (cut > 0) Logger::warning(QStringLiteral("history reply: the names of %1 of %2 records run past their record: cut").arg(cut).arg(records));
}

QString withoutNul(QString text) {
    // Removes NULs at any position, not just trailing ones; one left in the name would make the
    // exact comparison in isEqual fail.
    text.remove(QChar(u'\0'));
    return text;
}

std::vector<QByteArray> chunks(const QByteArray& data, int count, int size) {
    std::vector<QByteArray> out;
    for (int i = 0; i < count; ++i) {
        const qsizetype start = qsizetype(i) * size;
        // Missing records end the list quietly, and the last chunk may be short: a count of 3 with
        // 50 bytes gives chunks of 40 and 10. Callers therefore check the size of each chunk.
        if (start >= data.size()) break;
        out.push_back(data.mid(start, size));
    }
    return out;
}

} // namespace

HistoryPairDevice::HistoryPairDevice(int order_, bool connectedStatus_, QString bluetoothAddress_, QString deviceName_)
    : order(order_), connectedStatus(connectedStatus_), bluetoothAddress(std::move(bluetoothAddress_)),
      deviceName(std::move(deviceName_)) {}

std::shared_ptr<HistoryPairDevice> HistoryPairDevice::make(int order, bool connectedStatus, QString bluetoothAddress,
                                                           QString deviceName) {
    return std::make_shared<HistoryPairDevice>(order, connectedStatus, std::move(bluetoothAddress),
                                               std::move(deviceName));
}

DeviceClassType HistoryPairDevice::deviceClassType() const {
    // Every name without this text counts as a headset, an empty one included.
    return deviceName.toLower().contains(QStringLiteral("kivo")) ? DeviceClassType::dongle : DeviceClassType::headset;
}

DeviceType HistoryPairDevice::deviceType() const {
    // The first matching row wins, so order matters for a name that contains two of these texts. A
    // name such as Kivo500 matches no row and is Invalid here, although deviceClassType calls it a
    // dongle.
    static const std::pair<const char*, DeviceType> tests[] = {
        {"KTQ", DeviceType::headsetKTQ},     {"Dlon", DeviceType::headsetKTQ},   {"parl2", DeviceType::headsetMZK},
        {"parl 2", DeviceType::headsetMZK},  {"parl3", DeviceType::headsetJWN},  {"parl 3", DeviceType::headsetJWN},
        {"kivo480", DeviceType::dongle480},  {"kivo470", DeviceType::dongle470},
    };
    for (const auto& [text, type] : tests) {
        if (deviceName.contains(QLatin1String(text), Qt::CaseInsensitive)) return type;
    }
    return DeviceType::Invalid;
}

QString HistoryPairDevice::description() const {
    // The four texts go in through one arg call, which substitutes them in a single pass, so a
    // device name that contains %5 is not taken for a placeholder.
    return QStringLiteral("- Order: %1\n- Connected Status: %2\n- Bluetooth Address: %3\n- Device Name: %4\n"
                          "- Device Type(create by name): %5\n")
        .arg(order)
        .arg(connectedStatus ? QStringLiteral("true") : QStringLiteral("false"), bluetoothAddress, deviceNameForLog(deviceName),
             DeviceTypes::name(deviceType()));
}

bool HistoryPairDevice::isEqual(const HistoryPairDevice& other) const {
    return order == other.order && connectedStatus == other.connectedStatus &&
           bluetoothAddress == other.bluetoothAddress && deviceName == other.deviceName;
}

// Covers the same four fields as isEqual, so equal entries hash alike; a field added to one
// belongs in the other. The fields are public and mutable, so changing one changes the hash.
std::size_t HistoryPairDevice::hash() const {
    std::size_t h = std::hash<int>()(order);
    h = h * 31 + std::hash<bool>()(connectedStatus);
    h = h * 31 + qHash(bluetoothAddress);
    h = h * 31 + qHash(deviceName);
    return h;
}

QString HistoryPairDevice::describe(const HistoryPairDeviceList& list) {
    QStringList parts;
    for (const auto& entry : list) parts << (entry ? entry->description() : QStringLiteral("nil"));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

bool HistoryPairDevice::listsEqual(const HistoryPairDeviceList& a, const HistoryPairDeviceList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Two null entries count as equal, while a null against an entry makes the lists differ.
        // Both cases must be settled before the dereference below.
        if (!a[i] || !b[i]) {
            if (a[i] != b[i]) return false;
            continue;
        }
        if (!a[i]->isEqual(*b[i])) return false;
    }
    return true;
}

std::optional<HistoryPairDeviceList> HistoryPairDevice::decodeDongleHistory(const QByteArray& value) {
    if (value.isEmpty()) {
        Logger::warning(QStringLiteral("history reply without count"));
        return std::nullopt;
    }
    // A count of 0 gives an empty list, which callers can tell apart from the nullopt of a bad
    // reply.
    const int count = quint8(value.at(0));
    HistoryPairDeviceList list;
    int cut = 0;
    for (const QByteArray& record : chunks(value.mid(1), count, 40)) {
        if (record.size() < 9) {
            Logger::warning(QStringLiteral("history record cut short: %1 bytes").arg(record.size()));
            return std::nullopt;
        }
        // The bytes become text before the reversal, since reversing raw UTF-8 would break
        // multi-byte characters. A stored 084oviK becomes Kivo480, which deviceType can then
        // match.
        const QString name = reversed(QString::fromUtf8(nameField(record, cut)));
        list.push_back(make(quint8(record.at(0)), quint8(record.at(1)) == 1, addressText(record.mid(2, 6)), name));
    }
    logCutNames(cut, qsizetype(list.size()));
    return list;
}

std::optional<HistoryPairDeviceList> HistoryPairDevice::decodeHeadsetHistory(const QByteArray& value) {
    if (value.size() < 2 || quint8(value.at(0)) != 0x00) return std::nullopt;
    const int count = quint8(value.at(1));
    HistoryPairDeviceList list;
    int cut = 0;
    for (const QByteArray& record : chunks(value.mid(2), count, 40)) {
        if (record.size() < 9) {
            Logger::warning(QStringLiteral("headset history record cut short: %1 bytes").arg(record.size()));
            return std::nullopt;
        }
        // The connected flag sits after the address here, at offset 7, where the dongle layout has
        // it at offset 1. Only the value 1 means connected, whereas decodeParlon2History accepts
        // any nonzero value.
        list.push_back(make(quint8(record.at(0)), quint8(record.at(7)) == 1, addressText(record.mid(1, 6)),
                            withoutNul(QString::fromUtf8(nameField(record, cut)))));
    }
    logCutNames(cut, qsizetype(list.size()));
    return list;
}

std::optional<HistoryPairDeviceList> HistoryPairDevice::decodeParlon2History(const QByteArray& value) {
    if (value.size() < 2 || quint8(value.at(0)) != 0x00) return std::nullopt;
    const int count = quint8(value.at(1));
    HistoryPairDeviceList list;
    qsizetype pos = 2;
    for (int i = 0; i < count; ++i) {
        // Fewer than 9 bytes left ends the list and keeps the entries read so far; a name that
        // overruns the reply, checked below, discards them all.
        if (value.size() - pos < 9) break;
        const int nameLength = quint8(value.at(pos + 8));
        if (pos + 9 + nameLength > value.size()) {
            Logger::warning(QStringLiteral("Parlon2 history name runs past the reply"));
            return std::nullopt;
        }
        list.push_back(make(quint8(value.at(pos)), quint8(value.at(pos + 1)) != 0, addressText(value.mid(pos + 2, 6)),
                            QString::fromUtf8(value.mid(pos + 9, nameLength))));
        // Records are not padded, so the next one starts right after the name: from position 2, a
        // 5-byte name leads to 2 + 9 + 5 = 16.
        pos += 9 + nameLength;
    }
    return list;
}

HistoryPairDeviceList sortHistoryPairedDevice(const HistoryPairDeviceList& list) {
    auto group = [](const std::shared_ptr<HistoryPairDevice>& e) {
        // Null entries rank last with the disconnected ones, which also keeps the sort from
        // dereferencing them.
        if (!e || !e->connectedStatus) return 2;
        return e->deviceClassType() == DeviceClassType::dongle ? 0 : 1;
    };
    // Copies the pointers only, so the caller's list keeps its order while both lists share the
    // entries. The order field plays no part; entries of equal rank stay in their incoming
    // sequence.
    HistoryPairDeviceList sorted = list;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&group](const auto& a, const auto& b) { return group(a) < group(b); });
    return sorted;
}
