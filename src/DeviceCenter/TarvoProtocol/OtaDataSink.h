#pragma once
#include <QByteArray>

// Where the link hands firmware traffic arriving from a dongle: GAIA frames from a headset
// (report 0x11) and DFU replies (report 6, without their length byte). The update engine registers
// its receiver at start-up; until then the data is logged and dropped. Both calls come from a
// dongle's handle queue; the receiver moves the work to the main queue itself.
class OtaDataSink {
public:
    virtual ~OtaDataSink() = default;
    virtual void didReceiveData(const QByteArray& data) = 0;
    virtual void didReceiveDfuData(const QByteArray& data) = 0;

    // The registered receiver, or nullptr. Not owned; the receiver unregisters (nullptr) before it dies.
    static OtaDataSink* shared();
    static void setShared(OtaDataSink* sink);

    // Deliver to the registered receiver, or log and drop.
    static void deliverData(const QByteArray& data);
    static void deliverDfuData(const QByteArray& data);
};
