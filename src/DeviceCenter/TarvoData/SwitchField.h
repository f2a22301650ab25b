/*
 * Treats an integer of sizeof(T) bytes as an on/off flag and leaves byte order and short input to
 * UIntField<T>; the raw number is kept, so a decoded 2 reads as off yet encodes as 2 again.
 */
#pragma once
#include "DeviceCenter/TarvoData/UIntField.h"

// An on/off value of sizeof(T) bytes: on exactly when it is 1.
template <std::unsigned_integral T>
class SwitchField : public CodableField {
public:
    explicit SwitchField(T value = 0) : value(value) {}

    static SwitchField fromData(const QByteArray& data) { return SwitchField(UIntField<T>::fromData(data).value); }
    static SwitchField fromData(const QByteArray& data, int /*length*/) { return fromData(data); }
    static std::shared_ptr<CodableField> make(const QByteArray& data, std::optional<int> length) {
        return std::make_shared<SwitchField>(length ? fromData(data, *length) : fromData(data));
    }
    static SwitchField Create(bool status) { return SwitchField(status ? 1 : 0); }

    bool boolValue() const { return value == 1; }
    QByteArray encode() const override { return UIntField<T>(value).encode(); }

    T value;
};
