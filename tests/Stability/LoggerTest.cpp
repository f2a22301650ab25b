#include "Stability/Logger.h"
#include "Platform/UserDefaults.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {
struct Capture {
    std::vector<LogEntity> entities;
    Capture() {
        Logger::share().setStoreClosure([this](const LogEntity& e) { entities.push_back(e); });
    }
    ~Capture() { Logger::share().setStoreClosure(nullptr); }
};

struct LevelGuard {
    LogLevel saved = Logger::share().level();
    ~LevelGuard() {
        Logger::share().setLevel(saved);
        Logger::share().setEnable(true);
    }
};
} // namespace

TEST(Logger, FiltersByMinimumLevelAndSwitch) {
    LevelGuard guard;
    Capture capture;
    struct Row { LogLevel minimum; LogLevel call; bool logged; };
    const Row rows[] = {
        {LogLevel::warning, LogLevel::warning, true},
        {LogLevel::error, LogLevel::warning, false},
        {LogLevel::verbose, LogLevel::verbose, true},
        {LogLevel::info, LogLevel::verbose, false},
    };
    for (const Row& r : rows) {
        capture.entities.clear();
        Logger::share().setLevel(r.minimum);
        Logger::handlerLog({QStringLiteral("x")}, r.call, __FILE__, QStringLiteral("f"), 1);
        EXPECT_EQ(capture.entities.size(), r.logged ? 1u : 0u);
    }
    Logger::share().setLevel(LogLevel::verbose);
    Logger::share().setEnable(false);
    capture.entities.clear();
    Logger::error(QStringLiteral("dropped"));
    EXPECT_TRUE(capture.entities.empty());
}

TEST(Logger, LevelIsStoredUnderItsKey) {
    LevelGuard guard;
    Logger::share().setLevel(LogLevel::error);
    EXPECT_EQ(Platform::UserDefaults::standard().integer(QStringLiteral("com.Tarvo.macOS.log.level")), 3);
}

TEST(Logger, LineFormatJoinsItemsAndNamesTheCallSite) {
    LevelGuard guard;
    Logger::share().setLevel(LogLevel::verbose);
    Capture capture;
    Logger::info(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_EQ(capture.entities.size(), 1u);
    const LogEntity& e = capture.entities.front();
    EXPECT_EQ(e.fileName.value_or(QString()), QStringLiteral("LoggerTest.cpp"));
    EXPECT_TRUE(e.content.startsWith(QStringLiteral("[LoggerTest.cpp:")));
    EXPECT_TRUE(e.content.endsWith(QStringLiteral(" - a\nb"))) << e.content.toStdString();
    const QString line = e.debugDescription();
    EXPECT_TRUE(line.startsWith(QString::fromUtf8("\xF0\x9F\x94\xB7[")));
    // symbol, "[", 23-character date, "] ", content
    EXPECT_EQ(line.mid(logConsole(LogLevel::info).size() + 24, 2), QStringLiteral("] "));
    EXPECT_EQ(line.mid(logConsole(LogLevel::info).size() + 26), e.content);
}

TEST(Logger, ShortFunctionNames) {
    EXPECT_EQ(Logger::shortFunctionName("void Dongle::send(const QByteArray&)"), QStringLiteral("Dongle::send"));
    EXPECT_EQ(Logger::shortFunctionName("static void ns::Foo::bar(int) const"), QStringLiteral("Foo::bar"));
    EXPECT_EQ(Logger::shortFunctionName("int main(int, char**)"), QStringLiteral("main"));
    EXPECT_EQ(Logger::shortFunctionName(nullptr), QString());
}

TEST(Logger, LinesReachTheRunFileInOrderOnceItExists) {
    LevelGuard guard;
    Logger::share().setLevel(LogLevel::verbose);
    Logger::info(QStringLiteral("before the file"));
    const QString path = TestUtil::tempRoot() + QStringLiteral("/run-log.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    Logger::setLogFilePath(path);
    for (int i = 0; i < 50; ++i) Logger::info(QStringLiteral("line %1").arg(i));
    Logger::flush();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_FALSE(text.contains(QStringLiteral("before the file")));
    qsizetype pos = 0;
    for (int i = 0; i < 50; ++i) {
        const qsizetype next = text.indexOf(QStringLiteral(" - line %1\n").arg(i), pos);
        ASSERT_GE(next, pos) << i;
        pos = next;
    }
    Logger::setLogFilePath(QString());
}
