#pragma once
#include "GaiaOTA/V3/GaiaDeviceQCPluginFeatureID.h"

// The feature of a version 3 packet: one of the chip maker's, or a vendor's own byte.
struct GaiaV3PacketFeatureID {
    enum class Kind { qualcomm, vendor };
    Kind kind = Kind::qualcomm;
    GaiaDeviceQCPluginFeatureID feature = GaiaDeviceQCPluginFeatureID::core;
    quint8 vendorByte = 0;

    static GaiaV3PacketFeatureID qualcomm(GaiaDeviceQCPluginFeatureID f) { return {Kind::qualcomm, f, 0}; }
    static GaiaV3PacketFeatureID vendor(quint8 b) { return {Kind::vendor, GaiaDeviceQCPluginFeatureID::core, b}; }
    quint8 byteValue() const { return kind == Kind::qualcomm ? static_cast<quint8>(feature) : vendorByte; }

    bool operator==(const GaiaV3PacketFeatureID& o) const {
        return kind == o.kind && (kind == Kind::qualcomm ? feature == o.feature : vendorByte == o.vendorByte);
    }
};
