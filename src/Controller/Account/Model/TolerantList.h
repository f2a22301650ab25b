#pragma once
#include "Network/JsonCoding.h"
#include "Stability/Logger.h"

#include <QJsonArray>
#include <QList>

// A list result read element by element: an element that does not decode is left out, and one
// line says how many were, so one malformed record costs that record only, not the whole list. The registered serial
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
        // One line for the list, however many entries it leaves out: a reply of thousands of
        // unusable entries would otherwise push everything logged before out of the run log.
        qsizetype first = -1;
        QString firstError;
        for (qsizetype i = 0; i < array.size(); ++i) {
            QString inner;
            auto item = JsonCoding<T>::decode(array.at(i), &inner);
            if (item) {
                out.items.append(std::move(*item));
            } else {
                if (out.skipped++ == 0) {
                    first = i;
                    firstError = inner;
                }
            }
        }
        if (out.skipped > 0) {
            Logger::warning(QStringLiteral("Skipped %1 of %2 list entries; the first, entry %3: %4")
                                .arg(out.skipped)
                                .arg(array.size())
                                .arg(first)
                                .arg(firstError));
        }
        return out;
    }
    QJsonValue toJson() const {
        QJsonArray array;
        for (const T& item : items) array.append(JsonCoding<T>::encode(item));
        return array;
    }
};
