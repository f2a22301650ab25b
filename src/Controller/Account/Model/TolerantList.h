#pragma once
#include "Network/JsonCoding.h"
#include "Stability/Logger.h"

#include <QJsonArray>
#include <QList>

// A list result read element by element: an element that does not decode is left out and logged,
// so one malformed record costs that record only, not the whole list. The registered serial
// numbers are read so: one entry the backend writes in another form would otherwise fail every
// load, and none of the user's products could be shown or deleted. The result itself must still be
// an array.
template <typename T>
struct TolerantList {
    QList<T> items;
    int skipped = 0;

    static std::optional<TolerantList> fromJson(const QJsonValue& value, QString* error) {
        if (!value.isArray()) {
            JsonCodingDetail::setError(error, QStringLiteral("Expected to decode Array but found another type."));
            return std::nullopt;
        }
        TolerantList out;
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            QString inner;
            auto item = JsonCoding<T>::decode(array.at(i), &inner);
            if (item) {
                out.items.append(std::move(*item));
            } else {
                ++out.skipped;
                Logger::warning(QStringLiteral("Skipped list entry %1: %2").arg(i).arg(inner));
            }
        }
        return out;
    }
    QJsonValue toJson() const {
        QJsonArray array;
        for (const T& item : items) array.append(JsonCoding<T>::encode(item));
        return array;
    }
};
