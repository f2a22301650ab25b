/*
 * Converts the backend's update record between JSON and a struct of optional fields. Decoding runs
 * each known key through a Reader, which keeps the first error and then ignores further reads, so
 * fromJson needs to check for failure just once at the end. Encoding writes the fields that hold a
 * value and skips the others.
 */
#include "DeviceCenter/Device/UpdateInfo.h"

#include <cmath>
#include <limits>

namespace {

// Reads one optional key into `out`. Missing or null leaves it absent; a value of another JSON type
// fails the record.
class Reader {
public:
    explicit Reader(const QJsonObject& object) : m_object(object) {}

    // The error text doubles as the failure flag, so a failure must always set a text that is not
    // empty.
    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    void text(const char* key, std::optional<QString>& out) {
        const QJsonValue v = present(key);
        if (v.isUndefined()) return;
        if (!v.isString()) return fail(key, "text");
        out = v.toString();
    }

    void integer(const char* key, std::optional<qint64>& out) {
        const QJsonValue v = present(key);
        if (v.isUndefined()) return;
        if (!v.isDouble()) return fail(key, "integer");
        // toInteger returns this default when the number cannot be represented exactly, so getting
        // it back is ambiguous and needs a second look. For 1.5 it comes back although the double
        // is 1.5, so the key fails. For -9223372036854775808 the double equals the sentinel, so
        // the value is accepted.
        constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
        const qint64 i = v.toInteger(sentinel);
        if (i == sentinel) {
            // Either the true minimum or a number with a fraction / out of range.
            const double d = v.toDouble();
            if (d != static_cast<double>(sentinel)) return fail(key, "integer");
        }
        out = i;
    }

    void boolean(const char* key, std::optional<bool>& out) {
        const QJsonValue v = present(key);
        if (v.isUndefined()) return;
        if (!v.isBool()) return fail(key, "boolean");
        out = v.toBool();
    }

private:
    // Undefined for a missing key, a null value or after a failure (later keys are not read).
    QJsonValue present(const char* key) const {
        // Stopping here keeps the first error: a later bad key can't overwrite the text.
        if (failed()) return QJsonValue(QJsonValue::Undefined);
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isNull()) return QJsonValue(QJsonValue::Undefined);
        return v;
    }
    void fail(const char* key, const char* expected) {
        m_error = QStringLiteral("UpdateInfo: key \"%1\" is not a %2").arg(QLatin1String(key), QLatin1String(expected));
    }

    // Held by reference, so the object must outlive the reader; fromJson keeps it in a named local
    // for that reason.
    const QJsonObject& m_object;
    QString m_error;
};

} // namespace

std::optional<UpdateInfo> UpdateInfo::fromJson(const QJsonValue& value, QString* error) {
    if (!value.isObject()) {
        if (error) *error = QStringLiteral("UpdateInfo: not an object");
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    Reader r(object);
    UpdateInfo info;
    // The order of the reads decides which key is named when several have the wrong type.
    r.text("id", info.id);
    r.integer("productType", info.productType);
    r.integer("tipsFlag", info.tipsFlag);
    r.integer("forceFlag", info.forceFlag);
    r.text("updateDesc", info.updateDesc);
    r.integer("fileLength", info.fileLength);
    r.text("name", info.name);
    r.integer("os", info.os);
    r.text("remark", info.remark);
    r.text("url", info.url);
    r.integer("version", info.version);
    r.text("versionName", info.versionName);
    r.boolean("currentLatest", info.currentLatest);
    // Fields read before the failure are dropped with the local record, so a caller never sees a
    // half-filled one.
    if (r.failed()) {
        if (error) *error = r.error();
        return std::nullopt;
    }
    return info;
}

QJsonObject UpdateInfo::toJson() const {
    QJsonObject o;
    // The generic parameter lets one lambda serve the text, integer and boolean fields. A field
    // that holds false or 0 is still written, since the test is for presence and not for the
    // value.
    auto put = [&o](const char* key, const auto& field) {
        if (field) o.insert(QLatin1String(key), QJsonValue(*field));
    };
    put("id", id);
    put("productType", productType);
    put("tipsFlag", tipsFlag);
    put("forceFlag", forceFlag);
    put("updateDesc", updateDesc);
    put("fileLength", fileLength);
    put("name", name);
    put("os", os);
    put("remark", remark);
    put("url", url);
    put("version", version);
    put("versionName", versionName);
    put("currentLatest", currentLatest);
    return o;
}
