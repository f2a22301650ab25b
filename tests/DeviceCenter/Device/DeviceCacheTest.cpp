/*
 * Checks the store of known headsets, which maps an address to a type and a name and keeps the
 * whole map as JSON bytes under one key of a UserDefaults file. The tests change the map through
 * the cache and then look at both its getters and the raw bytes, so a change in either form shows.
 * A restart is played by opening a second UserDefaults on the same file, and damaged contents by
 * writing the bytes before the cache is made.
 */
#include "DeviceCenter/Device/DeviceCache.h"

#include "Platform/UserDefaults.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// A new UUID in the name gives each call its own path, so no test reads what another one stored.
// The directory is made first because only the path is returned; the file itself is not created
// here.
QString freshFile() {
    QDir().mkpath(TestUtil::tempRoot() + QStringLiteral("/cache"));
    return TestUtil::tempRoot() + QStringLiteral("/cache/") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
           QStringLiteral(".conf");
}

} // namespace

TEST(DeviceCache, SurvivesARestartOnTheSameFile) {
    const QString file = freshFile();
    {
        Platform::UserDefaults defaults(file);
        DeviceCache cache(defaults);
        cache.addDevice(QStringLiteral("112233AABBCC"), HeadsetType::JWN, QStringLiteral("Parlon3"));
        cache.addDevice(QStringLiteral("A1B2C3D4E5F6"), HeadsetType::MZK, QStringLiteral("Parlon2 by Tarvo"));
        // Written out before the scope ends, so the second UserDefaults below has the entries to
        // read from the file and shares no object with the first.
        defaults.sync();
    }
    Platform::UserDefaults reopened(file);
    DeviceCache cache(reopened);
    EXPECT_EQ(cache.getHeadsetType(QStringLiteral("112233AABBCC")), HeadsetType::JWN);
    EXPECT_EQ(cache.getHeadsetName(QStringLiteral("A1B2C3D4E5F6")), QStringLiteral("Parlon2 by Tarvo"));
    // Addresses match by exact case: the lower-case spelling of a stored address finds nothing,
    // and neither does a missing address.
    EXPECT_FALSE(cache.getHeadsetType(QStringLiteral("112233aabbcc")));
    EXPECT_FALSE(cache.getHeadsetType(std::nullopt));
}

TEST(DeviceCache, AnEmptyNameIsNotStoredAnyTypeIs) {
    Platform::UserDefaults defaults(freshFile());
    DeviceCache cache(defaults);
    cache.addDevice(QStringLiteral("A"), HeadsetType::KTQ, QStringLiteral("Dialon"));
    // The raw bytes are kept to compare with, which also catches half an update, such as A taking
    // the type JWN while its old name stays.
    const QByteArray before = defaults.data(cache.cacheKey);
    cache.addDevice(QStringLiteral("A"), HeadsetType::JWN, QString());
    cache.addDevice(QStringLiteral("B"), HeadsetType::MZK, QString());
    EXPECT_EQ(defaults.data(cache.cacheKey), before);
    EXPECT_EQ(cache.getHeadsetType(QStringLiteral("A")), HeadsetType::KTQ);
    EXPECT_EQ(cache.getHeadsetName(QStringLiteral("A")), QStringLiteral("Dialon"));
    EXPECT_FALSE(cache.getHeadsetName(QStringLiteral("B")));

    // A known address takes both the new type and the new name, Invalid as any other type.
    const struct {
        HeadsetType type;
        const char* name;
        const char* stored;
    } cases[] = {
        {HeadsetType::JWN, "Parlon3", R"({"A":{"headsetName":"Parlon3","headsetType":2}})"},
        {HeadsetType::Invalid, "Other", R"({"A":{"headsetName":"Other","headsetType":3}})"},
        {HeadsetType::MZK, "Parlon2", R"({"A":{"headsetName":"Parlon2","headsetType":1}})"},
    };
    // The cases run on one cache and each replaces the entry left by the one before: A's stored
    // type goes from 0 (KTQ) to 2, 3 and then 1, with a single entry throughout.
    for (const auto& c : cases) {
        cache.addDevice(QStringLiteral("A"), c.type, QString::fromLatin1(c.name));
        EXPECT_EQ(cache.getHeadsetType(QStringLiteral("A")), c.type) << c.name;
        EXPECT_EQ(cache.getHeadsetName(QStringLiteral("A")), QString::fromLatin1(c.name));
        EXPECT_EQ(defaults.data(cache.cacheKey), QByteArray(c.stored)) << c.name;
    }
}

TEST(DeviceCache, StoredFormIsCompactJsonBytes) {
    Platform::UserDefaults defaults(freshFile());
    DeviceCache cache(defaults);
    cache.addDevice(QStringLiteral("A"), HeadsetType::MZK, QStringLiteral("P"));
    // The key is spelled out here instead of taken from cacheKey, so renaming it fails this test;
    // values already stored under the old key would no longer be found.
    EXPECT_EQ(defaults.data(QStringLiteral("deviceCache")), QByteArray(R"({"A":{"headsetName":"P","headsetType":1}})"));
    cache.clearCache();
    // Clearing leaves an empty object under the key and does not remove the value.
    EXPECT_EQ(defaults.data(QStringLiteral("deviceCache")), QByteArray("{}"));
    cache.removeDevice(QStringLiteral("nobody"));
    EXPECT_EQ(defaults.data(QStringLiteral("deviceCache")), QByteArray("{}"));
}

// The valid types are the integers 0 to 3, so 4 is the first one refused. A string "1" is not
// converted, and a fraction is not cut down: -0.5 must not become 0, which is KTQ.
TEST(DeviceCache, BadStoredValueGivesAnEmptyCache) {
    struct Case {
        const char* stored;
    } cases[] = {
        {R"({"A":{"headsetType":4,"headsetName":"x"}})"},
        {R"({"A":{"headsetType":"1","headsetName":"x"}})"},
        {R"({"A":{"headsetName":"x"}})"},
        {"not json"},
        // Numbers no integer holds: refused by range, never converted.
        {R"({"A":{"headsetType":1e308,"headsetName":"x"}})"},
        {R"({"A":{"headsetType":-1e308,"headsetName":"x"}})"},
        {R"({"A":{"headsetType":9.3e18,"headsetName":"x"}})"},
        {R"({"A":{"headsetType":1.5,"headsetName":"x"}})"},
        {R"({"A":{"headsetType":-0.5,"headsetName":"x"}})"},
    };
    for (const auto& c : cases) {
        Platform::UserDefaults defaults(freshFile());
        defaults.setValue(QStringLiteral("deviceCache"), QByteArray(c.stored));
        DeviceCache cache(defaults);
        EXPECT_TRUE(cache.cache().empty()) << c.stored;
        // The cache stays usable after a refused value. The next device added writes the map anew,
        // so the stored bytes hold B alone and nothing of the bad entry.
        cache.addDevice(QStringLiteral("B"), HeadsetType::KTQ, QStringLiteral("D"));
        EXPECT_EQ(defaults.data(QStringLiteral("deviceCache")), QByteArray(R"({"B":{"headsetName":"D","headsetType":0}})"));
    }
}

// The stored number 3 is a type like the others, unlike the 4 refused above, so an Invalid entry
// counts as known and keeps its name. Adding B must also carry A along, since both are read back
// after the reopening.
TEST(DeviceCache, AnEntryStoredAsInvalidReadsBackAsInvalid) {
    const QString file = freshFile();
    {
        Platform::UserDefaults defaults(file);
        defaults.setValue(QStringLiteral("deviceCache"), QByteArray(R"({"A":{"headsetType":3,"headsetName":"x"}})"));
        DeviceCache cache(defaults);
        ASSERT_EQ(cache.cache().size(), 1u);
        EXPECT_EQ(cache.getHeadsetType(QStringLiteral("A")), HeadsetType::Invalid);
        EXPECT_EQ(cache.getHeadsetName(QStringLiteral("A")), QStringLiteral("x"));
        cache.addDevice(QStringLiteral("B"), HeadsetType::Invalid, QStringLiteral("y"));
        defaults.sync();
    }
    Platform::UserDefaults reopened(file);
    DeviceCache cache(reopened);
    EXPECT_EQ(cache.getHeadsetType(QStringLiteral("A")), HeadsetType::Invalid);
    EXPECT_EQ(cache.getHeadsetType(QStringLiteral("B")), HeadsetType::Invalid);
    EXPECT_EQ(cache.getHeadsetName(QStringLiteral("B")), QStringLiteral("y"));
}
