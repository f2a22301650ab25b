#pragma once
#include "DeviceCenter/TarvoData/CodableField.h"
#include "DeviceCenter/TarvoData/UIntField.h"
#include "DeviceCenter/TarvoProtocol/EnumTraits.h"

// An enumerated code of the width of the enumeration's raw type (1, 2 or 4 bytes, little-endian;
// fewer bytes form the number with zero high-order bytes, so no bytes read as raw value 0). A raw
// value that the enumeration lacks leaves `value` empty: callers treat that as a failed reply.
template <class T>
class EnumField : public CodableField {
public:
    using Raw = std::underlying_type_t<T>;
    explicit EnumField(T v) : value(v), raw(toRaw(v)) {}

    static EnumField fromData(const QByteArray& data) {
        quint32 r = 0;
        const int n = static_cast<int>(std::min<qsizetype>(static_cast<qsizetype>(sizeof(Raw)), data.size()));
        for (int i = 0; i < n; ++i) r |= static_cast<quint32>(static_cast<quint8>(data[i])) << (8 * i);
        EnumField f;
        f.raw = static_cast<Raw>(r);
        f.value = fromRaw<T>(f.raw);
        return f;
    }
    static EnumField fromData(const QByteArray& data, int /*length*/) { return fromData(data); }
    static std::shared_ptr<CodableField> make(const QByteArray& data, std::optional<int> length) {
        return std::make_shared<EnumField>(length ? fromData(data, *length) : fromData(data));
    }

    bool isValid() const { return value.has_value(); }
    QByteArray encode() const override {
        if constexpr (sizeof(Raw) == 1 || sizeof(Raw) == 2 || sizeof(Raw) == 4) {
            return UIntField<std::make_unsigned_t<Raw>>(static_cast<std::make_unsigned_t<Raw>>(raw)).encode();
        } else {
            return {};
        }
    }

    std::optional<T> value;
    Raw raw = 0;

private:
    EnumField() = default;
};
