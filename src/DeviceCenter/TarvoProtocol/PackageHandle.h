#pragma once
#include "DeviceCenter/TarvoData/GaiaPackageData.h"
#include "DeviceCenter/TarvoData/LegacyData.h"
#include "DeviceCenter/TarvoData/PackageData.h"
#include "DeviceCenter/TarvoData/TLVVersion.h"
#include "DeviceCenter/TarvoProtocol/PackageMessageReportId.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>
#include <variant>

// One message taken out of an input report: the report it came on and the decoded frame
// (`PackageData` on the TLV reports, `LegacyData` on report 0x11).
struct ReceivedPackage {
    PackageMessageReportId prefix;
    std::variant<PackageData, LegacyData> data;
};

// Builds the frames of outgoing reports and takes incoming reports apart. Stateless; runs on the
// caller's thread.
class PackageHandle {
public:
    using Source = quintptr;
    using Completion = std::function<void(const std::optional<ReceivedPackage>&)>;

    static PackageData createPackageData(quint32 tag1, quint32 tag2, const QByteArray& value = {},
                                         std::optional<quint8> type = std::nullopt,
                                         TLVVersion version = TLVVersion::v480);
    static PackageData createLegacyData(quint16 tag, const QByteArray& value = {});
    // The older dongle's carrier: 5A A5, the legacy frame's length (big-endian), the legacy frame.
    static QByteArray createLegacyDataByV470(quint16 tag, const QByteArray& value = {});
    static GaiaPackageData createGaiaData(quint16 validLength, quint8 totalPackets, quint8 packetIndex,
                                          const QByteArray& gaiaData = {});
    static QByteArray createGaiaDataByV470(const QByteArray& gaiaData = {});
    static QByteArray addReportIdToPackage(quint8 reportId, const QByteArray& encodedData);

    // Splits one input report (report ID first) into messages and calls `completion` once per
    // message for the command manager, then once with nothing. Reports of 2 bytes or fewer and
    // unknown report IDs give only the call with nothing. GAIA and DFU data go to the update
    // engine's receiver (`OtaDataSink`). `source` keeps the reassembly of each dongle apart.
    static void receivePackage(const QByteArray& report, const Completion& completion, Source source = 0);

    // The link frames of a report body, each as long as its header says (or to the end); splitting
    // stops at the zero fill, and at a remainder too short to hold a length (logged).
    static std::optional<QList<QByteArray>> getTLVSubPackageDatas(const std::optional<QByteArray>& data);
    // The legacy frames of a report 0x11 body; the older dongle's 4-byte carrier header is removed
    // where a frame starts.
    static std::optional<QList<QByteArray>> getLegacySubPackageDatas(const std::optional<QByteArray>& data);
};
