#include "Platform/UserDefaults.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {
QString freshFile(const QTemporaryDir& dir) { return dir.path() + QStringLiteral("/defaults.conf"); }
} // namespace

TEST(UserDefaults, IntegersReadBackAreRangeChecked) {
    QTemporaryDir dir;
    Platform::UserDefaults defaults(freshFile(dir));
    struct Case {
        QVariant stored;
        qint64 read;
    } cases[] = {
        {QVariant(42), 42},
        {QVariant(QStringLiteral("17")), 17},
        {QVariant(2.0), 2},
        {QVariant(-7.0), -7},
        {QVariant(1e308), 0},
        {QVariant(-1e308), 0},
        {QVariant(9.3e18), 0},
        {QVariant(QStringLiteral("1e308")), 0},
        {QVariant(QStringLiteral("inf")), 0},
        {QVariant(QStringLiteral("nan")), 0},
        {QVariant(QStringLiteral("words")), 0},
        {QVariant(true), 1},
    };
    for (const auto& c : cases) {
        defaults.setValue(QStringLiteral("n"), c.stored);
        EXPECT_EQ(defaults.integer(QStringLiteral("n")), c.read) << c.stored.toString().toStdString();
    }
    // Read back after a restart (the values come back as text from the file).
    defaults.setValue(QStringLiteral("n"), 1e308);
    Platform::UserDefaults again(freshFile(dir));
    EXPECT_EQ(again.integer(QStringLiteral("n")), 0);
}

TEST(UserDefaults, FileIsReadableByTheUserAlone) {
    QTemporaryDir dir;
    const QString path = freshFile(dir);
    {
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.setPermissions(existing.permissions() | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    }
    Platform::UserDefaults defaults(path);
    defaults.setValue(QStringLiteral("user"), QByteArray("{\"id\":\"u1\"}"));
    const auto groupAndOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFile::permissions(path) & groupAndOthers);
    EXPECT_TRUE(QFile::permissions(path) & QFileDevice::ReadOwner);
    defaults.remove(QStringLiteral("user"));
    EXPECT_FALSE(QFile::permissions(path) & groupAndOthers);
}
