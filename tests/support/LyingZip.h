#pragma once
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <zip.h>

// Archives that lie about themselves, made at test time with libzip and then patched.
namespace LyingZip {

struct Entry {
    QByteArray name;
    QByteArray data;   // a name ending in "/" is a folder and takes no data
};

// Writes the entries deflated into `path` (any earlier file replaced).
inline bool write(const QString& path, const QList<Entry>& entries) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    QList<QByteArray> kept;   // libzip reads the bytes only when the archive is closed
    for (const Entry& e : entries) {
        if (e.name.endsWith('/')) {
            if (zip_dir_add(z, e.name.constData(), ZIP_FL_ENC_UTF_8) < 0) {
                zip_discard(z);
                return false;
            }
            continue;
        }
        kept << e.data;
        zip_source_t* src = zip_source_buffer(z, kept.back().constData(), zip_uint64_t(kept.back().size()), 0);
        const zip_int64_t index = zip_file_add(z, e.name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0 || zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, 9) != 0) {
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

// Makes the archive at `path` declare `size` as the unpacked size of the entry `name`, in its
// central directory and its local header; the compressed bytes stay what they are.
inline bool declareSize(const QString& path, const QByteArray& name, quint32 size) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray zip = f.readAll();
    f.close();
    auto u16 = [&zip](qsizetype at) { return quint32(quint8(zip[at])) | quint32(quint8(zip[at + 1])) << 8; };
    auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    auto put32 = [&zip](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i) zip[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    bool patched = false;
    for (qsizetype at = zip.indexOf(QByteArray("PK\x01\x02", 4)); at >= 0 && at + 46 <= zip.size();
         at = zip.indexOf(QByteArray("PK\x01\x02", 4), at + 4)) {
        const qsizetype nameLength = u16(at + 28);
        if (zip.mid(at + 46, nameLength) != name) continue;
        put32(at + 24, size);
        const qsizetype local = u32(at + 42);
        if (local + 30 > zip.size()) return false;
        put32(local + 22, size);
        patched = true;
    }
    if (!patched || !f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(zip) == zip.size();
}

} // namespace LyingZip
