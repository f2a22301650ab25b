#include "Platform/UrlOpener.h"
#include "Stability/Logger.h"
#include "Stability/RunLog.h"
#include "support/KeptStandardStreams.h"
#include "support/TestUtil.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>
#include <sys/stat.h>

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// An address that is not a web page is refused; its log line shows no user-info or query and stays
// short, however long the address.
TEST(UrlOpener, RefusedAddressesAreLoggedWithoutSecretsAndCutShort) {
    int opened = 0;
    Platform::UrlOpener::handler() = [&opened](const QUrl&) {
        ++opened;
        return true;
    };
    QStringList lines;
    Logger::share().setStoreClosure([&lines](const LogEntity& e) { lines.append(e.content); });
    const QString longPath = QString(2 * 1024 * 1024, QLatin1Char('a'));
    struct Case {
        const char* name;
        QString address;
        const char* shown;   // what the line does show
    } cases[] = {
        {"password", QStringLiteral("smb://user:Secret@host/share"), "<scheme, 3 characters>://host/<1 segment>"},
        {"query", QStringLiteral("file:///etc/passwd?key=Secret#Secret"), "<address, 36 characters>"},
        {"2 MB", QStringLiteral("ftp://user:Secret@host/") + longPath + QStringLiteral("?Secret"), "<scheme, 3 characters>://host/<1 segment>"},
    };
    for (const Case& c : cases) {
        lines.clear();
        EXPECT_FALSE(Platform::UrlOpener::openWebUrl(QUrl(c.address))) << c.name;
        ASSERT_EQ(lines.size(), 1) << c.name;
        EXPECT_TRUE(lines.front().contains(QString::fromLatin1(c.shown))) << c.name << ": " << lines.front().left(200).toStdString();
        EXPECT_FALSE(lines.front().contains(QStringLiteral("Secret"))) << c.name << ": " << lines.front().left(200).toStdString();
        EXPECT_FALSE(lines.front().contains(QStringLiteral("user"))) << c.name;
        EXPECT_LT(lines.front().size(), 1000) << c.name;
    }
    Logger::share().setStoreClosure(nullptr);
    Platform::UrlOpener::handler() = nullptr;
    EXPECT_EQ(opened, 0);
}

// Sets the environment's variables for its lifetime: each named one to its value, or unset.
class EnvironmentFor {
public:
    explicit EnvironmentFor(const QList<QPair<const char*, std::optional<QByteArray>>>& values) {
        for (const auto& [name, value] : values) {
            m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt});
            if (value) qputenv(name, *value);
            else qunsetenv(name);
        }
    }
    ~EnvironmentFor() {
        for (const auto& [name, value] : m_saved) {
            if (value) qputenv(name.constData(), *value);
            else qunsetenv(name.constData());
        }
    }
    EnvironmentFor(const EnvironmentFor&) = delete;
    EnvironmentFor& operator=(const EnvironmentFor&) = delete;

private:
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_saved;
};

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A link that no browser can open: what Qt says about it ("Unable to detect a web browser to launch
// '…'" on a desktop, the plugin's refusal offscreen) reaches the run log by its shape only, nothing
// of the address, also where Qt prints the address decoded, blanks and all.
TEST(UrlOpener, ALinkThatCannotBeOpenedLeavesNoSecretInTheRunLog) {
    struct Case {
        const char* address;
        const char* shown;
        QList<const char*> secrets;
    } cases[] = {
        {"https://simuser:simpass@docs.example/agreement?token=simtoken&X-Amz-Signature=simsig", "Qt ",
         {"simuser", "simpass", "simtoken", "simsig", "agreement"}},
        {"https://u:pa%20ss@survey.example/s?title=Customer%20Survey&token=sim%20tok#sec%20ret", "Qt ",
         {"pa ss", "pa%20ss", "u:pa", "Customer", "sim tok", "sim%20tok", "sec ret", "sec%20ret", "survey"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        QTemporaryDir noPrograms;
        std::optional<QString> path;
        {
            // No browser named and none on the path.
            const EnvironmentFor noBrowser({{"PATH", QFile::encodeName(noPrograms.path())},
                                            {"BROWSER", std::nullopt},
                                            {"DEFAULT_BROWSER", std::nullopt},
                                            {"XDG_CURRENT_DESKTOP", std::nullopt},
                                            {"DESKTOP_SESSION", std::nullopt},
                                            {"KDE_FULL_SESSION", std::nullopt},
                                            {"GNOME_DESKTOP_SESSION_ID", std::nullopt}});
            KeptStandardStreams keep;
            path = RunLog::start(root.path(), QDateTime(QDate(2024, 3, 8), QTime(10, 0, 0)));
            ASSERT_TRUE(path);
            Platform::UrlOpener::handler() = nullptr;
            EXPECT_FALSE(Platform::UrlOpener::openWebUrl(QUrl(QString::fromLatin1(c.address))));
        }
        const QString log = readAll(*path);
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.shown))) << "what was printed: " << log.toStdString();
        for (const char* secret : c.secrets) EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret << "\n" << log.toStdString();
    }
}

// The link opener writes its line in two writes while the application prints in between: its line
// reaches the run log whole, by its shape, and the application's line stays whole beside it.
TEST(UrlOpener, AnOpenersLineWrittenInTwoPartsIsMaskedWhole) {
    QTemporaryDir root;
    QTemporaryDir programs;
    // The opener prints the first part, opens "go" (which lets the test know the part is written),
    // and prints the rest once the test has written a line into it.
    const QString go = programs.path() + QStringLiteral("/go");
    ASSERT_EQ(::mkfifo(QFile::encodeName(go).constData(), 0600), 0);
    {
        QFile opener(programs.path() + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\n"
                     "printf 'gio: %s' \"${1%%en=simtoken*}\" >&2\n"
                     "read answer < \"${0%/*}/go\"\n"
                     "printf 'en=simtoken%s: Operation not supported\\n' \"${1#*en=simtoken}\" >&2\n");
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QString address = QStringLiteral("https://simuser:simpass@docs.example/agreement?token=simtoken&X-Amz-Signature=simsig");
    QString log;
    {
        const EnvironmentFor onlyTheOpener({{"PATH", QFile::encodeName(programs.path())}});
        KeptStandardStreams keep;
        const auto path = RunLog::start(root.path(), QDateTime(QDate(2024, 3, 8), QTime(11, 0, 0)));
        ASSERT_TRUE(path);
        Platform::UrlOpener::handler() = nullptr;
        ASSERT_TRUE(Platform::UrlOpener::openWebUrl(QUrl(address)));
        QFile answer(go);
        ASSERT_TRUE(answer.open(QIODevice::WriteOnly)); // once the opener has printed its first part
        std::fprintf(stderr, "the application prints in between\n");
        qWarning("and so does Qt");
        answer.write("go\n");
        answer.close();
        // Until the opener's whole line is in the file.
        QDeadlineTimer deadline(30000);
        while (!log.contains(QRegularExpression(QStringLiteral("xdg-open\\[\\d+\\]: <line, "))) && !deadline.hasExpired()) {
            TestUtil::flushRunLog();
            log = readAll(*path);
        }
    }
    const qsizetype whole = QStringLiteral("gio: %1: Operation not supported").arg(QString::fromLatin1(QUrl(address).toEncoded())).size();
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("xdg-open\\[\\d+\\]: <line, %1 characters>\n").arg(whole)))) << log.toStdString();
    for (const char* line : {"^the application prints in between$", "^Qt warning: <message, 14 characters>$"})
        EXPECT_TRUE(log.contains(QRegularExpression(QLatin1String(line), QRegularExpression::MultilineOption))) << line << "\n" << log.toStdString();
    for (const char* secret : {"simuser", "simpass", "simtoken", "simsig"}) EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret << "\n" << log.toStdString();
}

} // namespace
