#include "Platform/UrlOpener.h"
#include "Stability/Logger.h"
#include "Stability/RunLog.h"
#include "support/KeptStandardStreams.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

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
        {"password", QStringLiteral("smb://user:Secret@host/share"), "smb://host/share"},
        {"query", QStringLiteral("file:///etc/passwd?key=Secret#Secret"), "file:///etc/passwd"},
        {"2 MB", QStringLiteral("ftp://user:Secret@host/") + longPath + QStringLiteral("?Secret"), "ftp://host/aaaa"},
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

// A link that no browser can open: what the desktop layer prints about it reaches the run log
// without the address's user-info or query.
TEST(UrlOpener, ALinkThatCannotBeOpenedLeavesNoSecretInTheRunLog) {
    QTemporaryDir root;
    QTemporaryDir noPrograms;
    // No browser named and none on the path.
    const char* names[] = {"PATH", "BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                           "GNOME_DESKTOP_SESSION_ID"};
    QList<QPair<QByteArray, std::optional<QByteArray>>> saved;
    for (const char* name : names) {
        saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt});
        qunsetenv(name);
    }
    qputenv("PATH", QFile::encodeName(noPrograms.path()));
    std::optional<QString> path;
    {
        KeptStandardStreams keep;
        path = RunLog::start(root.path(), QDateTime(QDate(2024, 3, 8), QTime(10, 0, 0)));
        ASSERT_TRUE(path);
        Platform::UrlOpener::handler() = nullptr;
        EXPECT_FALSE(Platform::UrlOpener::openWebUrl(
            QUrl(QStringLiteral("https://simuser:simpass@docs.example/agreement?token=simtoken&X-Amz-Signature=simsig"))));
    }
    for (const auto& [name, value] : saved) {
        if (value) qputenv(name.constData(), *value);
        else qunsetenv(name.constData());
    }
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("docs.example/agreement"))) << "what was printed: " << log.toStdString();
    for (const char* secret : {"simuser", "simpass", "simtoken", "simsig"}) EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret << "\n" << log.toStdString();
}

} // namespace
