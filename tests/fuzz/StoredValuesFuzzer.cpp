// Values read back from settings: the input becomes the settings file, which is then read the way
// the application reads it (numbers, switches, the device cache, the user record, log records).
#include "FuzzEnvironment.h"

#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "DeviceCenter/Device/DeviceCache.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/stored.conf");
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(bytes);
    }
    Platform::UserDefaults defaults(path);
    for (const QString& key : defaults.allKeys()) {
        (void)defaults.integer(key);
        (void)defaults.boolValue(key);
        (void)defaults.string(key);
        (void)defaults.data(key);
    }
    // The device cache and the user record as stored values, whatever the file held.
    defaults.setValue(QStringLiteral("deviceCache"), bytes);
    DeviceCache cache(defaults);
    (void)cache.getHeadsetName(QStringLiteral("112233AABBCC"));
    Platform::UserDefaults::standard().setValue(UserStore::UserKey, bytes);
    (void)UserStore::getUser();
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isObject()) (void)LogEntity::fromJson(doc.object());
    return 0;
}
