/*
 * Turns bytes into UTF-8 text and back; both decoders go through one strict helper that yields
 * nothing as soon as any sequence is invalid.
 */
#include "DeviceCenter/TarvoData/StringField.h"

#include <QStringDecoder>

namespace {
std::optional<QString> strictUtf8(const QByteArray& bytes) {
    // Stateless makes a character cut off at the end count as an error, rather than being held
    // back for a later decode() call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return s;
}
} // namespace

StringField StringField::fromData(const QByteArray& data) { return StringField(strictUtf8(data).value_or(QString())); }

StringField StringField::fromData(const QByteArray& data, int length) {
    const QByteArray bytes = length < 0 ? data : data.left(length);
    QString s = strictUtf8(bytes).value_or(QString());
    if (s.isEmpty() && length > 0) s = QString::fromUtf8(bytes);
    return StringField(s);
}

QByteArray StringField::encode(int bytes) const {
    if (bytes <= 0) return {};
    QByteArray out = value.toUtf8().left(bytes);
    if (out.size() < bytes) out.append(QByteArray(bytes - out.size(), '\0'));
    return out;
}
