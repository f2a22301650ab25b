#pragma once
#include "DeviceCenter/TarvoData/CodableField.h"

#include <QString>

// UTF-8 text. Nothing is trimmed: zero bytes stay in the text.
class StringField : public CodableField {
public:
    explicit StringField(QString value = {}) : value(std::move(value)) {}

    // Invalid UTF-8 gives the empty text.
    static StringField fromData(const QByteArray& data);
    // The first `length` bytes; when strict decoding gives nothing and `length` > 0, invalid
    // sequences are replaced with U+FFFD instead.
    static StringField fromData(const QByteArray& data, int length);
    static std::shared_ptr<CodableField> make(const QByteArray& data, std::optional<int> length) {
        return std::make_shared<StringField>(length ? fromData(data, *length) : fromData(data));
    }

    int length() const { return static_cast<int>(value.toUtf8().size()); }
    QByteArray encode() const override { return value.toUtf8(); }
    // Exactly `bytes` bytes: cut, or padded with zero bytes.
    QByteArray encode(int bytes) const;

    QString value;
};
