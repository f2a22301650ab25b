#pragma once
#include "DeviceCenter/TarvoData/CodableField.h"

#include <functional>
#include <vector>

// A description of one field type for `GenericStruct`: `FieldType::of<UIntField<quint8>>()`.
struct FieldType {
    std::function<std::shared_ptr<CodableField>(const QByteArray&, std::optional<int>)> make;
    // True for a one-byte unsigned number: the only field a length of -1 may follow.
    bool isUInt8 = false;

    template <class F>
    static FieldType of();
};

// A message value cut into typed fields, in order. Decoding never fails: too short data ends the
// list early (the last field holding what its decoder made of the remaining bytes), so callers check
// `fields.size()` before reading a field.
struct GenericStruct {
    std::vector<CodableFieldPtr> fields;

    GenericStruct() = default;
    explicit GenericStruct(std::vector<CodableFieldPtr> fields) : fields(std::move(fields)) {}
    // Each field consumes the length of its re-encoding.
    GenericStruct(const QByteArray& data, const std::vector<FieldType>& fieldTypes);
    // With lengths: none, a fixed length L >= 0, or -1 for "the value of the preceding UInt8 field".
    GenericStruct(const QByteArray& data, const std::vector<std::pair<FieldType, std::optional<int>>>& fieldTypes);

    QByteArray encode() const;

    // The field at `index` as `F`, or nullptr when there is none or it has another type.
    template <class F>
    const F* field(std::size_t index) const {
        return index < fields.size() ? dynamic_cast<const F*>(fields[index].get()) : nullptr;
    }
};

#include "DeviceCenter/TarvoData/UIntField.h"

template <class F>
FieldType FieldType::of() {
    FieldType t;
    t.make = [](const QByteArray& d, std::optional<int> l) { return F::make(d, l); };
    t.isUInt8 = std::is_same_v<F, UIntField<quint8>>;
    return t;
}
