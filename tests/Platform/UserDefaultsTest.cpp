#include "Platform/UserDefaults.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {
QString freshFile(const QTemporaryDir& dir) { return dir.path() + QStringLiteral("/defaults.conf"); }

// Every write of the file replaces it with a new one: a new inode says it was written.
ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The file's lines as the next run reads them. (Another store on the same file in this process
// would share this one's unwritten changes, and write them.)
QStringList onDisk(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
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

TEST(UserDefaults, SettingTheStoredValueAgainLeavesTheFileAlone) {
    QTemporaryDir dir;
    const QString path = freshFile(dir);
    struct Case {
        const char* name;
        QVariant stored;
        QVariant set;
        bool reopen; // read back from the file first, where plain values are text
        bool written;
    } cases[] = {
        {"same bool", QVariant(false), QVariant(false), false, false},
        {"same int", QVariant(1), QVariant(1), false, false},
        {"same text", QVariant(QStringLiteral("49")), QVariant(QStringLiteral("49")), false, false},
        {"same bytes", QVariant(QByteArray("{\"k\":\"en\"}")), QVariant(QByteArray("{\"k\":\"en\"}")), false, false},
        {"bool read back", QVariant(true), QVariant(true), true, false},
        {"int read back", QVariant(2), QVariant(2), true, false},
        {"bytes read back", QVariant(QByteArray("\x01\x02")), QVariant(QByteArray("\x01\x02")), true, false},
        {"other int", QVariant(1), QVariant(2), false, true},
        {"other bool read back", QVariant(true), QVariant(false), true, true},
        {"int where a bool was", QVariant(true), QVariant(1), true, true},
        {"text where an int was", QVariant(1), QVariant(QStringLiteral("true")), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        if (c.reopen) Platform::UserDefaults(path).setValue(QStringLiteral("k"), c.stored);
        Platform::UserDefaults defaults(path);
        if (!c.reopen) defaults.setValue(QStringLiteral("k"), c.stored);
        const ino_t before = inodeOf(path);
        ASSERT_NE(before, 0u);
        defaults.setValue(QStringLiteral("k"), c.set);
        EXPECT_EQ(inodeOf(path) != before, c.written);
        EXPECT_TRUE(defaults.object(QStringLiteral("k")).toString() == c.set.toString());
    }
    // Removing what is not there writes nothing either.
    Platform::UserDefaults defaults(path);
    const ino_t before = inodeOf(path);
    defaults.remove(QStringLiteral("absent"));
    EXPECT_EQ(inodeOf(path), before);
}

TEST(UserDefaults, AChangeIsOnDiskWhenTheCallReturnsUnlessWritesAreHeld) {
    QTemporaryDir dir;
    const QString path = freshFile(dir);
    const QString key = QStringLiteral("TARVO_quit");
    Platform::UserDefaults defaults(path);
    defaults.setValue(key, 1);
    EXPECT_TRUE(onDisk(path).contains(QStringLiteral("TARVO_quit=1")));
    defaults.setValue(key, 2);
    EXPECT_TRUE(onDisk(path).contains(QStringLiteral("TARVO_quit=2")));
    defaults.remove(key);
    EXPECT_FALSE(onDisk(path).contains(QStringLiteral("TARVO_quit=2")));

    // Held: every read here sees the changes at once, the file gets them in one write at the release.
    defaults.setValue(QStringLiteral("kept"), QStringLiteral("a"));
    const QStringList before = onDisk(path);
    const ino_t inode = inodeOf(path);
    defaults.holdWrites();
    defaults.holdWrites();
    defaults.setValue(key, 1);
    defaults.setValue(QStringLiteral("showAlert"), false);
    defaults.remove(QStringLiteral("kept"));
    EXPECT_EQ(defaults.integer(key), 1);
    EXPECT_FALSE(defaults.contains(QStringLiteral("kept")));
    EXPECT_EQ(onDisk(path).join(QLatin1Char('|')).toStdString(), before.join(QLatin1Char('|')).toStdString());
    defaults.releaseWrites();
    EXPECT_EQ(onDisk(path).join(QLatin1Char('|')).toStdString(), before.join(QLatin1Char('|')).toStdString()) << "an inner release wrote while still held";
    defaults.releaseWrites();
    const QStringList after = onDisk(path);
    EXPECT_TRUE(after.contains(QStringLiteral("TARVO_quit=1")));
    EXPECT_TRUE(after.contains(QStringLiteral("showAlert=false")));
    EXPECT_FALSE(after.contains(QStringLiteral("kept=a")));
    EXPECT_NE(inodeOf(path), inode);

    // A store that goes while holding writes what it held.
    {
        Platform::UserDefaults held(dir.path() + QStringLiteral("/other.conf"));
        held.holdWrites();
        held.setValue(key, 2);
        EXPECT_FALSE(onDisk(held.filePath()).contains(QStringLiteral("TARVO_quit=2")));
    }
    EXPECT_TRUE(onDisk(dir.path() + QStringLiteral("/other.conf")).contains(QStringLiteral("TARVO_quit=2")));
}
