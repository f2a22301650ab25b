/*
 * Checks DebianPackageSignature::verify, which takes a package path and a public key and returns
 * an ok flag with an error text. SignedPackages supplies packages signed by the maker, signed by
 * another key or unsigned, and the tests write these bytes, intact or altered, to a temporary
 * directory before verifying them. Further tests cover symbolic links and the separation from the
 * user's GnuPG home.
 */
#include "Platform/DebianPackageSignature.h"

#include "support/SignedPackages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {
using Signer = SignedPackages::Signer;
using Platform::DebianPackageSignature;

// The byte offset of an archive member's contents.
qsizetype memberOffset(const QByteArray& deb, const QByteArray& name) {
    // An ar archive opens with an 8-byte signature, followed by members that each have a 60-byte
    // header. A first member of 4 bytes has its contents at 68 and the next header at 72.
    qsizetype offset = 8;
    while (offset + 60 <= deb.size()) {
        const QByteArray header = deb.mid(offset, 60);
        // The size is decimal text in a space-padded field of ten characters at offset 48. The
        // name fills the first 16, and some writers end it with a slash, removed below. The match
        // is then exact: "data.tar" does not find "data.tar.xz".
        const qsizetype size = header.mid(48, 10).trimmed().toLongLong();
        QByteArray member = header.left(16).trimmed();
        if (member.endsWith('/')) member.chop(1);
        if (member == name) return offset + 60;
        // Members start on even offsets, so an odd size is followed by one padding byte: 5 bytes
        // of contents advance the offset by 66.
        offset += 60 + size + (size % 2);
    }
    return -1;
}

// Every way a package can fail the check, and the one way it passes.
TEST(DebianPackageSignature, OnlyAGoodSignatureByTheTrustedKeyPasses) {
    SignedPackages& packages = SignedPackages::shared();
    ASSERT_TRUE(packages.isValid()) << packages.error().toStdString();
    const QByteArray good = packages.package(Signer::maker);
    ASSERT_FALSE(good.isEmpty());
    struct Case {
        const char* name;
        // A function, so a row's package is produced when the loop reaches it. Altering the copy
        // leaves the shared good package untouched, because QByteArray detaches on write.
        std::function<QByteArray()> bytes;
        QByteArray key;
        bool ok;
    };
    const QByteArray key = packages.makerKey();
    const Case cases[] = {
        {"signed by the trusted key", [&] { return good; }, key, true},
        {"no signature", [&] { return packages.package(Signer::none); }, key, false},
        {"signed by another key", [&] { return packages.package(Signer::other); }, key, false},
        {"payload changed after signing", [&] {
             QByteArray d = good;
             const qsizetype at = memberOffset(d, "data.tar");
             // Tar works in 512-byte blocks, so offset 600 lies 88 bytes into the second one.
             // Flipping a bit keeps the length, which leaves the archive layout intact and the
             // signature as the thing that must fail.
             d[at + 600] = static_cast<char>(d[at + 600] ^ 0x20);
             return d;
         }, key, false},
        {"control changed after signing", [&] {
             QByteArray d = good;
             const qsizetype at = memberOffset(d, "control.tar");
             d[at + 10] = static_cast<char>(d[at + 10] ^ 0x01);
             return d;
         }, key, false},
        {"signature member garbled", [&] {
             QByteArray d = good;
             const qsizetype at = memberOffset(d, "_gpgorigin");
             // Overwrites 40 bytes inside the signature but keeps the member's header and size, so
             // the archive can still be walked.
             for (qsizetype i = at + 40; i < at + 80; ++i) d[i] = 'A';
             return d;
         }, key, false},
        {"cut short", [&] { return good.left(good.size() / 2); }, key, false},
        {"member beyond the end", [&] { return good.left(good.size() - 3); }, key, false},
        {"no trusted key configured", [&] { return good; }, QByteArray(), false},
        {"placeholder instead of a key", [&] { return good; }, QByteArray("Placeholder: no signing key.\n"), false},
        {"not an archive", [&] { return QByteArray("#!/bin/sh\nrm -rf ~\n"); }, key, false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = dir.path() + QStringLiteral("/p.deb");
        QFile file(path);
        // The same path serves all the rows; truncating stops a shorter package from keeping the
        // tail of the one before. Closing the file afterwards flushes it before verify reads it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes());
        file.close();
        const auto result = DebianPackageSignature::verify(path, c.key);
        EXPECT_EQ(result.ok, c.ok) << c.name << ": " << result.error.toStdString();
        if (!c.ok) {
            EXPECT_FALSE(result.error.isEmpty()) << c.name;
        }
    }
}

TEST(DebianPackageSignature, ALinkToAGoodPackageIsNotFollowed) {
    SignedPackages& packages = SignedPackages::shared();
    ASSERT_TRUE(packages.isValid()) << packages.error().toStdString();
    QTemporaryDir dir;
    const QString real = dir.path() + QStringLiteral("/real.deb");
    QFile file(real);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(packages.package(Signer::maker));
    file.close();
    // Establishes that the target itself passes, so the refusal below can be put down to the link.
    ASSERT_TRUE(DebianPackageSignature::verify(real, packages.makerKey()).ok);
    const QString link = dir.path() + QStringLiteral("/link.deb");
    ASSERT_TRUE(QFile::link(real, link));
    EXPECT_FALSE(DebianPackageSignature::verify(link, packages.makerKey()).ok);
}

// The check uses a GnuPG home of its own: the user's keyring is neither read nor written.
TEST(DebianPackageSignature, TheUsersKeyringTakesNoPart) {
    SignedPackages& packages = SignedPackages::shared();
    ASSERT_TRUE(packages.isValid()) << packages.error().toStdString();
    QTemporaryDir home;
    QDir().mkpath(home.path() + QStringLiteral("/gnupg"));
    const QByteArray saved = qgetenv("GNUPGHOME");
    // The variable is set for the whole process before verify runs, so a GnuPG program started
    // from here would inherit this empty home.
    qputenv("GNUPGHOME", QFile::encodeName(home.path() + QStringLiteral("/gnupg")));
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/p.deb");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(packages.package(Signer::maker));
    file.close();
    // Success with an empty home shows that the key comes from the argument and not from the
    // user's keyring.
    EXPECT_TRUE(DebianPackageSignature::verify(path, packages.makerKey()).ok);
    EXPECT_TRUE(QDir(home.path() + QStringLiteral("/gnupg")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
        << "the user's GnuPG home was written";
    // qgetenv returns an empty array for an unset variable too, so an empty saved value is
    // restored by unsetting it.
    if (saved.isEmpty()) qunsetenv("GNUPGHOME");
    else qputenv("GNUPGHOME", saved);
}

} // namespace
