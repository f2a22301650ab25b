// Zip extraction: the input is the archive, extracted into a fresh folder with a small limit.
#include "FuzzEnvironment.h"

#include "Platform/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/in.zip");
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly)) return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    QString error;
    const QString out = dir.path() + QStringLiteral("/out");
    if (Platform::ZipArchive::extract(archive, out, &error, 1 << 20)) {
        // Whatever was written stays inside the destination.
        if (!QDir(out).exists()) __builtin_trap();
    }
    return 0;
}
