/*
 * Cuts a value into typed fields by decoding each from the front of the remaining bytes and then
 * dropping what it used.
 */
#include "DeviceCenter/TarvoData/GenericStruct.h"

#include "Stability/Logger.h"

GenericStruct::GenericStruct(const QByteArray& data, const std::vector<FieldType>& fieldTypes) {
    QByteArray rest = data;
    for (const FieldType& type : fieldTypes) {
        auto field = type.make(rest, std::nullopt);
        const qsizetype n = field->encode().size();
        fields.push_back(std::move(field));
        // An encoding longer than the rest means the field was decoded from short data: with 2
        // bytes left, a 4-byte number is still stored, as the last field.
        if (rest.size() < n) break;
        rest.remove(0, n);
    }
}

GenericStruct::GenericStruct(const QByteArray& data,
                             const std::vector<std::pair<FieldType, std::optional<int>>>& fieldTypes) {
    QByteArray rest = data;
    const UIntField<quint8>* previousByte = nullptr;
    for (const auto& [type, length] : fieldTypes) {
        std::shared_ptr<CodableField> field;
        if (!length) {
            field = type.make(rest, std::nullopt);
            const qsizetype n = field->encode().size();
            if (rest.size() < n) {
                fields.push_back(std::move(field));
                break;
            }
            rest.remove(0, n);
        } else {
            int l = *length;
            if (l < 0) {
                if (!previousByte) {
                    Logger::warning(QStringLiteral("GenericStruct: a length of -1 must follow a one-byte number"));
                    l = 0;
                } else {
                    // The bytes 03 41 42 43 44 with a UInt8 and then a length of -1 give the
                    // number 3 and a field made from 41 42 43, leaving 44.
                    l = previousByte->value;
                }
            }
            field = type.make(rest, l);
            // Unlike a field without a length, short data does not end the loop here; later fields
            // see an empty rest.
            rest.remove(0, std::min<qsizetype>(l, rest.size()));
        }
        // Must come before the move empties field. The pointer stays valid because the list keeps
        // the object alive.
        previousByte = type.isUInt8 ? dynamic_cast<const UIntField<quint8>*>(field.get()) : nullptr;
        fields.push_back(std::move(field));
    }
}

QByteArray GenericStruct::encode() const {
    QByteArray out;
    for (const auto& f : fields) out.append(f->encode());
    return out;
}
