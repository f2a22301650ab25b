#include "Platform/ZipArchive.h"
#include "support/LyingZip.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <zip.h>

namespace {
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A hand-made archive with one entry of the given name (and, optionally, marked as a symlink).
QString hostileArchive(const QString& dir, const char* name, bool symlink = false) {
    const QString path = dir + QStringLiteral("/hostile.zip");
    QFile::remove(path);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    static const char payload[] = "/etc/passwd";
    zip_source_t* src = zip_source_buffer(z, payload, sizeof payload - 1, 0);
    const zip_int64_t index = zip_file_add(z, name, src, ZIP_FL_OVERWRITE);
    if (symlink) zip_file_set_external_attributes(z, index, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777) << 16);
    zip_close(z);
    return path;
}
void putLE(QByteArray& out, quint64 value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xFF));
}

// A hand-made stored archive whose central directory declares each entry's uncompressed size in a
// zip64 extra field (the entries hold no bytes at all).
QByteArray zip64Archive(const std::vector<quint64>& declaredSizes) {
    QByteArray locals, central;
    for (std::size_t i = 0; i < declaredSizes.size(); ++i) {
        const QByteArray name = QByteArray("e") + QByteArray::number(qulonglong(i));
        const quint32 offset = quint32(locals.size());
        putLE(locals, 0x04034b50, 4);
        putLE(locals, 45, 2); putLE(locals, 0, 2); putLE(locals, 0, 2);   // version, flags, stored
        putLE(locals, 0, 4);                                                // time, date
        putLE(locals, 0, 4);                                                // crc
        putLE(locals, 0xFFFFFFFF, 4); putLE(locals, 0xFFFFFFFF, 4);         // sizes: see zip64
        putLE(locals, quint64(name.size()), 2); putLE(locals, 20, 2);
        locals.append(name);
        putLE(locals, 0x0001, 2); putLE(locals, 16, 2);
        putLE(locals, declaredSizes[i], 8); putLE(locals, 0, 8);           // uncompressed, compressed
        putLE(central, 0x02014b50, 4);
        putLE(central, 45, 2); putLE(central, 45, 2); putLE(central, 0, 2); putLE(central, 0, 2);
        putLE(central, 0, 4);                                               // time, date
        putLE(central, 0, 4);                                               // crc
        putLE(central, 0, 4);                                               // compressed size
        putLE(central, 0xFFFFFFFF, 4);                                      // uncompressed: see zip64
        putLE(central, quint64(name.size()), 2); putLE(central, 12, 2); putLE(central, 0, 2);
        putLE(central, 0, 2); putLE(central, 0, 2); putLE(central, 0, 4);
        putLE(central, offset, 4);
        central.append(name);
        putLE(central, 0x0001, 2); putLE(central, 8, 2); putLE(central, declaredSizes[i], 8);
    }
    QByteArray out = locals + central;
    putLE(out, 0x06054b50, 4);
    putLE(out, 0, 2); putLE(out, 0, 2);
    putLE(out, declaredSizes.size(), 2); putLE(out, declaredSizes.size(), 2);
    putLE(out, quint64(central.size()), 4); putLE(out, quint64(locals.size()), 4);
    putLE(out, 0, 2);
    return out;
}
} // namespace

TEST(ZipArchive, DeclaredSizesThatOverflowAreRefused) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::vector<quint64> sizes;
    } cases[] = {
        {"two entries of 2^63", {quint64(1) << 63, quint64(1) << 63}},
        {"one entry of 2^64-1", {~quint64(0)}},
        {"a small entry, then one near 2^64", {10, ~quint64(0) - 5}},
    };
    for (const auto& c : cases) {
        const QString path = dir.path() + QStringLiteral("/z64.zip");
        QFile::remove(path);
        writeFile(path, zip64Archive(c.sizes));
        QString error;
        const QString out = dir.path() + QStringLiteral("/out");
        EXPECT_FALSE(Platform::ZipArchive::extract(path, out, &error)) << c.name;
        EXPECT_TRUE(error.contains(QStringLiteral("expands beyond"))) << c.name << ": " << error.toStdString();
        EXPECT_FALSE(QDir(out).exists()) << c.name << ": nothing is written";
    }
    // The same layout with sizes that fit is accepted as far as its sizes go.
    const QString path = dir.path() + QStringLiteral("/small.zip");
    writeFile(path, zip64Archive({0, 0}));
    QString error;
    Platform::ZipArchive::extract(path, dir.path() + QStringLiteral("/small"), &error);
    EXPECT_FALSE(error.contains(QStringLiteral("expands beyond"))) << error.toStdString();
}

TEST(ZipArchive, PacksAndUnpacksExactlyTheGivenFiles) {
    QTemporaryDir dir;
    writeFile(dir.path() + QStringLiteral("/a/one.txt"), "one");
    writeFile(dir.path() + QStringLiteral("/b/two.txt"), QByteArray(100000, 'x'));
    const QString archive = dir.path() + QStringLiteral("/out/logs.zip");
    std::vector<double> progress;
    QString error;
    ASSERT_TRUE(Platform::ZipArchive::create(archive,
                                             {{dir.path() + QStringLiteral("/a/one.txt"), QStringLiteral("a/one.txt")},
                                              {dir.path() + QStringLiteral("/b/two.txt"), QStringLiteral("b/two.txt")}},
                                             [&](double v) { progress.push_back(v); }, &error))
        << error.toStdString();
    EXPECT_FALSE(progress.empty());
    EXPECT_EQ(Platform::ZipArchive::entryNames(archive), (QStringList{QStringLiteral("a/one.txt"), QStringLiteral("b/two.txt")}));

    // A second archive replaces the first completely.
    ASSERT_TRUE(Platform::ZipArchive::create(archive, {{dir.path() + QStringLiteral("/a/one.txt"), QStringLiteral("only.txt")}}));
    EXPECT_EQ(Platform::ZipArchive::entryNames(archive), QStringList{QStringLiteral("only.txt")});

    ASSERT_TRUE(Platform::ZipArchive::extract(archive, dir.path() + QStringLiteral("/unpacked"), &error)) << error.toStdString();
    QFile f(dir.path() + QStringLiteral("/unpacked/only.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("one"));
}

TEST(ZipArchive, MissingInputFailsAndKeepsTheEarlierArchive) {
    QTemporaryDir dir;
    writeFile(dir.path() + QStringLiteral("/one.txt"), "one");
    const QString archive = dir.path() + QStringLiteral("/logs.zip");
    ASSERT_TRUE(Platform::ZipArchive::create(archive, {{dir.path() + QStringLiteral("/one.txt"), QStringLiteral("one.txt")}}));
    QString error;
    EXPECT_FALSE(Platform::ZipArchive::create(archive, {{dir.path() + QStringLiteral("/gone.txt"), QStringLiteral("gone.txt")}}, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Platform::ZipArchive::entryNames(archive), QStringList{QStringLiteral("one.txt")});
}

TEST(ZipArchive, RefusesHostileEntriesBeforeWritingAnything) {
    QTemporaryDir dir;
    struct Row {
        const char* name;
        bool symlink;
    };
    for (const Row r : {Row{"../escape.txt", false}, Row{"/abs.txt", false}, Row{"a/../../x", false},
                        Row{"link", true}, Row{"C:/win.txt", false}}) {
        const QString archive = hostileArchive(dir.path(), r.name, r.symlink);
        const QString dest = dir.path() + QStringLiteral("/dest");
        QDir(dest).removeRecursively();
        QString error;
        EXPECT_FALSE(Platform::ZipArchive::extract(archive, dest, &error)) << r.name;
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(QDir(dest).isEmpty() || !QDir(dest).exists()) << r.name;
        EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/escape.txt")));
    }
}

TEST(ZipArchive, RefusesGarbageAndOversizedArchives) {
    QTemporaryDir dir;
    writeFile(dir.path() + QStringLiteral("/junk.zip"), "PK\x03\x04 this is not an archive");
    QString error;
    EXPECT_FALSE(Platform::ZipArchive::extract(dir.path() + QStringLiteral("/junk.zip"), dir.path() + QStringLiteral("/d"), &error));
    EXPECT_FALSE(error.isEmpty());

    writeFile(dir.path() + QStringLiteral("/big.txt"), QByteArray(4096, 'a'));
    const QString archive = dir.path() + QStringLiteral("/big.zip");
    ASSERT_TRUE(Platform::ZipArchive::create(archive, {{dir.path() + QStringLiteral("/big.txt"), QStringLiteral("big.txt")}}));
    EXPECT_FALSE(Platform::ZipArchive::extract(archive, dir.path() + QStringLiteral("/d2"), &error, 1024));
}

TEST(ZipArchive, AnEntryThatProducesMoreThanItDeclaresStopsTheUnpackingAndNothingStays) {
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/lying.zip");
    // 64 MiB of zeros deflate to a few dozen KiB; the directory says 10 bytes.
    ASSERT_TRUE(LyingZip::write(archive, {{"docs/", {}}, {"docs/README", "read me"}, {"big.bin", QByteArray(64 << 20, '\0')}}));
    ASSERT_TRUE(LyingZip::declareSize(archive, "big.bin", 10));
    // Unpacked into a folder that already holds something of its own.
    const QString dest = dir.path() + QStringLiteral("/dest");
    writeFile(dest + QStringLiteral("/keep.txt"), "mine");
    QString error;
    EXPECT_FALSE(Platform::ZipArchive::extract(archive, dest, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("big.bin"))) << error.toStdString();
    EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("keep.txt")})
        << "what the failed unpacking wrote is taken back, and only that";

    // Into a folder it makes itself: the folder goes too.
    const QString fresh = dir.path() + QStringLiteral("/fresh/inner");
    EXPECT_FALSE(Platform::ZipArchive::extract(archive, fresh, &error));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/fresh")));
}

TEST(ZipArchive, TooManyEntriesAreRefusedBeforeWritingAndDotSlashIsTheRoot) {
    QTemporaryDir dir;
    QString error;
    QList<LyingZip::Entry> many;
    for (qint64 i = 0; i <= Platform::ZipArchive::kMaxEntries; ++i) many.append({"f" + QByteArray::number(i), {}});
    const QString crowded = dir.path() + QStringLiteral("/many.zip");
    ASSERT_TRUE(LyingZip::write(crowded, many));
    const QString out = dir.path() + QStringLiteral("/many");
    EXPECT_FALSE(Platform::ZipArchive::extract(crowded, out, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("entries"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out)) << "nothing is written";

    const QString archive = dir.path() + QStringLiteral("/dot.zip");
    ASSERT_TRUE(LyingZip::write(archive, {{"./", {}}, {"./a.txt", "a"}, {"./sub/", {}}, {"./sub/b.txt", "b"}}));
    const QString dest = dir.path() + QStringLiteral("/dot");
    ASSERT_TRUE(Platform::ZipArchive::extract(archive, dest, &error)) << error.toStdString();
    QFile a(dest + QStringLiteral("/a.txt"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("a"));
    EXPECT_TRUE(QFileInfo(dest + QStringLiteral("/sub/b.txt")).isFile());
}
