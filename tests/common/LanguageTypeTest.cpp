/*
 * Checks how a language choice maps to its codes and names, is read from the environment, stored
 * as JSON and announced to listeners. Reading the current language decodes the stored value; if
 * that is missing, undecodable or not shipped, the locale variables decide, and the result is
 * stored. Later reads then find it. The tests share the process's environment, user defaults,
 * notification centre and logger closure, so each must set up what it depends on and undo what
 * could reach the next.
 */
#include "common/LanguageType.h"
#include "Components/Languageable.h"
#include "Extensions/StringLocalizable.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>
#include <thread>

namespace {
const QString kKey = QStringLiteral("langeuageKey");

// Sets the locale variables for one test and restores them after.
struct Environment {
    // An unset variable is kept here as an empty value.
    QMap<QByteArray, QByteArray> saved;
    explicit Environment(const std::vector<std::pair<const char*, const char*>>& values) {
        // All four are cleared first, so a variable set on the machine running the tests can't
        // outrank the ones a test sets.
        for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            saved[v] = qgetenv(v);
            qunsetenv(v);
        }
        for (const auto& [k, v] : values) qputenv(k, v);
    }
    ~Environment() {
        for (auto it = saved.begin(); it != saved.end(); ++it) {
            // qgetenv gives an empty array for an unset variable, so empty means there is nothing
            // to put back.
            if (it.value().isEmpty()) {
                qunsetenv(it.key().constData());
            } else {
                qputenv(it.key().constData(), it.value());
            }
        }
    }
};

// The observer captures this, so a counter must stay where it was built until its destructor
// removes the observer.
struct ChangeCounter {
    int count = 0;
    std::optional<LanguageType> last;
    Platform::NotificationCenter::Token token;
    ChangeCounter() {
        token = Platform::NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(kLanguageStateChange), nullptr, [this](const Platform::Notification& n) {
                // Every post under the name counts, but last changes only when the object posted
                // is a LanguageType.
                ++count;
                if (const auto* l = std::any_cast<LanguageType>(&n.object)) last = *l;
            });
    }
    ~ChangeCounter() { Platform::NotificationCenter::defaultCenter().removeObserver(token); }
};
} // namespace

TEST(LanguageType, TableValues) {
    struct Row {
        LanguageType type;
        const char* value;
        const char* description;
    };
    const Row rows[] = {
        {LanguageType::en, "en_US", "English"},  {LanguageType::zh, "zh_CN", "简体中文"},
        {LanguageType::HK, "zh_TW", "繁體中文"}, {LanguageType::fr, "fr_FR", "Français"},
        {LanguageType::de, "de_DE", "Deutsch"},  {LanguageType::es, "sp_SA", "español"},
        {LanguageType::ja, "ja_JP", "日本語"},   {LanguageType::ko, "ko_KR", "한국어"},
        {LanguageType(QStringLiteral("pt")), "en_US", "English"},
    };
    // The last row shows that an unknown key such as pt is accepted and reads as English for both
    // value and description.
    for (const Row& r : rows) {
        EXPECT_EQ(r.type.value(), QString::fromUtf8(r.value));
        EXPECT_EQ(r.type.description(), QString::fromUtf8(r.description));
    }
    EXPECT_EQ(LanguageType().fileKey, QStringLiteral("en"));
    EXPECT_EQ(LanguageType::supportTypes().size(), 8);
    EXPECT_EQ(LanguageType::supportTypes()[1], LanguageType::zh);
}

TEST(LanguageType, JsonForm) {
    EXPECT_EQ(LanguageType::zh.toJson(), QByteArray(R"({"fileKey":"zh-Hans"})"));
    EXPECT_EQ(LanguageType::fromJson(R"({"fileKey":"ja"})"), LanguageType::ja);
    // In order: the key is absent, the text is no JSON, the top level is an array, and the value
    // is a number instead of a string.
    for (const QByteArray& bad : {QByteArray("{}"), QByteArray("not json"), QByteArray("[]"),
                                 QByteArray(R"({"fileKey":3})")}) {
        // Declared inside the loop, so a message left by one bad input can't satisfy the check for
        // the next.
        QString error;
        EXPECT_EQ(LanguageType::fromJson(bad, &error), std::nullopt);
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(LanguageType, SystemPreferredLanguageFromTheEnvironment) {
    struct Row {
        std::vector<std::pair<const char*, const char*>> env;
        const char* tag;
        LanguageType expected;
    };
    // LANGUAGE, LC_ALL and LC_MESSAGES each win over LANG. For fr_CA:fr the first entry is taken
    // and becomes fr-CA, which matches fr by its language part. Encoding and modifier are dropped,
    // so de_AT.UTF-8@euro gives de-AT. zh_CN gains its script, while zh_HK stays zh-HK and matches
    // HK. C or no variable gives an empty tag, and that, like the unsupported pt-BR, falls back to
    // English.
    const Row rows[] = {
        {{{"LANGUAGE", "fr_CA:fr"}, {"LANG", "de_DE.UTF-8"}}, "fr-CA", LanguageType::fr},
        {{{"LANG", "pt_BR.UTF-8"}}, "pt-BR", LanguageType::en},
        {{{"LANG", "zh_CN.UTF-8"}}, "zh-Hans-CN", LanguageType::zh},
        {{{"LC_ALL", "zh_HK.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "zh-HK", LanguageType::HK},
        {{{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "en_GB.UTF-8"}}, "ja-JP", LanguageType::ja},
        {{{"LANG", "en_GB.UTF-8"}}, "en-GB", LanguageType::en},
        {{{"LANG", "ko_KR.eucKR"}}, "ko-KR", LanguageType::ko},
        {{{"LANG", "de_AT.UTF-8@euro"}}, "de-AT", LanguageType::de},
        {{{"LANG", "C"}}, "", LanguageType::en},
        {{}, "", LanguageType::en},
    };
    for (const Row& r : rows) {
        Environment env(r.env);
        EXPECT_EQ(LanguageType::systemPreferredLanguage(), QString::fromUtf8(r.tag));
        EXPECT_EQ(LanguageType::matchPreferredLanguage(LanguageType::systemPreferredLanguage()), r.expected) << r.tag;
    }
}

TEST(LanguageType, FreshInstallationDecidesStoresAndAnnouncesOnce) {
    Environment env(std::vector<std::pair<const char*, const char*>>{{"LANGUAGE", "fr_CA"}});
    // Without this, a language stored by an earlier test would be returned and nothing decided or
    // announced.
    Platform::UserDefaults::standard().remove(kKey);
    ChangeCounter changes;
    EXPECT_EQ(LanguageType::currentLanguage(), LanguageType::fr);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(Platform::UserDefaults::standard().data(kKey), QByteArray(R"({"fileKey":"fr"})"));
    // The second read finds the stored value, so the count stays at 1.
    EXPECT_EQ(LanguageType::currentLanguage(), LanguageType::fr);
    EXPECT_EQ(changes.count, 1);
}

TEST(LanguageType, UndecodableStoredValueIsLoggedAndReplaced) {
    Environment env(std::vector<std::pair<const char*, const char*>>{{"LANG", "ja_JP.UTF-8"}});
    for (const QByteArray& bad : {QByteArray("{}"), QByteArray("\x01\x02garbage")}) {
        Platform::UserDefaults::standard().setValue(kKey, bad);
        QStringList errors;
        Logger::share().setStoreClosure([&](const LogEntity& e) {
            if (e.level == LogLevel::error) errors.append(e.content);
        });
        EXPECT_EQ(LanguageType::currentLanguage(), LanguageType::ja);
        // The closure holds a reference to errors, which ends with this pass, so it is taken off
        // before the ASSERT below can leave the test.
        Logger::share().setStoreClosure(nullptr);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QStringLiteral("Failed to decode MyCustomStruct: ")));
        EXPECT_EQ(Platform::UserDefaults::standard().data(kKey), QByteArray(R"({"fileKey":"ja"})"));
    }
}

TEST(LanguageType, SettingTwicePostsTwice) {
    ChangeCounter changes;
    // Setting doesn't compare with the current language: the same value posts again.
    LanguageType::setCurrentLanguage(LanguageType::ko);
    LanguageType::setCurrentLanguage(LanguageType::ko);
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(changes.last, LanguageType::ko);
    EXPECT_EQ(LanguageType::currentLanguage(), LanguageType::ko);
    // The choice outlives the test in the user defaults, so English is put back.
    LanguageType::setCurrentLanguage(LanguageType::en);
}

namespace {
class Screen : public QObject, public Languageable {
public:
    std::vector<LanguageType> seen;
    void registerTwice() {
        addLanguageChangeHandler(this);
        addLanguageChangeHandler(this);
    }
    void languageChanged(const LanguageType& type) override { seen.push_back(type); }
};
} // namespace

TEST(Languageable, CalledPerRegistrationAndNotAfterDestruction) {
    // On the heap, so that it can be destroyed midway and a language set afterwards.
    auto* screen = new Screen;
    screen->registerTwice();
    LanguageType::setCurrentLanguage(LanguageType::de);
    // No events are processed in between: a change set on the main thread reaches its handlers
    // before the setter returns.
    EXPECT_EQ(screen->seen.size(), 2u);
    // Another object than a language: ignored.
    Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kLanguageStateChange), QStringLiteral("x"));
    EXPECT_EQ(screen->seen.size(), 2u);
    delete screen;
    LanguageType::setCurrentLanguage(LanguageType::en); // must not reach the destroyed screen
}

TEST(Languageable, PostedOffTheMainThreadArrivesOnIt) {
    Screen screen;
    screen.registerTwice();
    std::thread([] { LanguageType::setCurrentLanguage(LanguageType::es); }).join();
    // The thread has been joined, so the post is over; an empty list shows the calls were queued
    // for the main thread, not made on the worker.
    EXPECT_TRUE(screen.seen.empty());
    TestUtil::processEvents();
    EXPECT_EQ(screen.seen.size(), 2u);
    LanguageType::setCurrentLanguage(LanguageType::en);
}

// A stored language this build does not ship reads as absent: replaced by the default, logged once
// in one bounded line, not on every text looked up afterwards.
TEST(LanguageType, StoredLanguageThatIsNotShippedIsReplacedAndLoggedOnce) {
    Environment env(std::vector<std::pair<const char*, const char*>>{{"LANG", "de_DE.UTF-8"}});
    const QString huge(2 * 1024 * 1024, QLatin1Char('q'));
    for (const QString& stored : {QStringLiteral("xx"), QStringLiteral("../en"), huge}) {
        // Encoded by toJson, so the value decodes well and is turned down only because its
        // language is not shipped.
        Platform::UserDefaults::standard().setValue(kKey, LanguageType(stored).toJson());
        QStringList lines;
        Logger::share().setStoreClosure([&](const LogEntity& e) { lines.append(e.content); });
        // Five rounds of a read and a text lookup must yield one line in all, since the first read
        // replaces the stored value.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(LanguageType::currentLanguage(), LanguageType::de);
            (void)localizable(QStringLiteral("Update failed"));
        }
        TestUtil::flushRunLog();
        Logger::share().setStoreClosure(nullptr);
        // Only ten characters are shown, because the huge value would flood the failure message.
        ASSERT_EQ(lines.size(), 1) << stored.left(10).toStdString();
        EXPECT_LT(lines[0].size(), 200);
        EXPECT_EQ(Platform::UserDefaults::standard().data(kKey), QByteArray(R"({"fileKey":"de"})"));
    }
}
