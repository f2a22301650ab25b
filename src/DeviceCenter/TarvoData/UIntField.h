/*
 * Converts between an unsigned integer and exactly sizeof(T) bytes by shifting, so the result does
 * not depend on the byte order of the machine.
 */
#pragma once
#include "DeviceCenter/TarvoData/CodableField.h"

#include <QtGlobal>
#include <concepts>

// A little-endian unsigned integer of sizeof(T) bytes.
template <std::unsigned_integral T>
class UIntField : public CodableField {
public:
    explicit UIntField(T value = 0) : value(value) {}

    // Fewer than sizeof(T) bytes give 0; later bytes are ignored.
    static UIntField fromData(const QByteArray& data) {
        if (data.size() < static_cast<qsizetype>(sizeof(T))) return UIntField(0);
        T v = 0;
        // With quint16, the bytes 34 12 give 0x34 | (0x12 << 8) = 0x1234. Going through quint8
        // keeps a byte of 0x80 or above from being sign-extended into the higher ones.
        for (std::size_t i = 0; i < sizeof(T); ++i)
            v |= static_cast<T>(static_cast<T>(static_cast<quint8>(data[static_cast<qsizetype>(i)])) << (8 * i));
        return UIntField(v);
    }
    static UIntField fromData(const QByteArray& data, int /*length*/) { return fromData(data); }
    static std::shared_ptr<CodableField> make(const QByteArray& data, std::optional<int> length) {
        return std::make_shared<UIntField>(length ? fromData(data, *length) : fromData(data));
    }

    QByteArray encode() const override {
        QByteArray out;
        for (std::size_t i = 0; i < sizeof(T); ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
        return out;
    }

    T value;
};
