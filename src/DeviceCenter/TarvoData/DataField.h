/*
 * Keeps raw bytes as a message field that encodes to exactly what it holds, so without a length it
 * uses up the whole rest of a GenericStruct value.
 */
#pragma once
#include "DeviceCenter/TarvoData/CodableField.h"

// A run of bytes: all of them, or the first `length` (all when fewer).
class DataField : public CodableField {
public:
    explicit DataField(QByteArray value = {}) : value(std::move(value)) {}

    static DataField fromData(const QByteArray& data) { return DataField(data); }
    static DataField fromData(const QByteArray& data, int length) {
        // Negative means no limit here; GenericStruct resolves its own -1 before calling.
        return DataField(length < 0 ? data : data.left(length));
    }
    static std::shared_ptr<CodableField> make(const QByteArray& data, std::optional<int> length) {
        return std::make_shared<DataField>(length ? fromData(data, *length) : fromData(data));
    }

    int length() const { return static_cast<int>(value.size()); }
    QByteArray encode() const override { return value; }

    QByteArray value;
};
