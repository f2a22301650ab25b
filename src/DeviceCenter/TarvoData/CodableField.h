#pragma once
#include <QByteArray>
#include <memory>
#include <optional>

// One field of a message value. Each field type decodes from bytes (`fromData(data)` and
// `fromData(data, length)`, never reading past them: short data gives zeros or empty values) and
// encodes back with `encode()`; `GenericStruct` cuts a value into a list of them.
class CodableField {
public:
    virtual ~CodableField() = default;
    virtual QByteArray encode() const = 0;
};

using CodableFieldPtr = std::shared_ptr<const CodableField>;
