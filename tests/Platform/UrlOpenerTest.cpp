#include "Platform/UrlOpener.h"
#include "Stability/Logger.h"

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

} // namespace
