/*
 * Checks which lines the shared logger passes to a registered handler and how it prints a line.
 * Both tests work on process-wide singletons, so they reset the logger and clear the store closure
 * to keep their settings from reaching other tests.
 */
#include "GaiaOTA/Logger/GaiaLogger.h"
#include "Stability/Logger.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
struct Captured {
    GaiaLoggerLevel level;
    QString message, file, function;
    int line;
};
class CaptureHandler : public GaiaLogHandlerProtocol {
public:
    void logMessage(GaiaLoggerLevel level, const QString& message, const QString& file, int line,
                    const QString& function) override {
        lines.push_back({level, message, file, function, line});
    }
    std::vector<Captured> lines;
};
} // namespace

TEST(GaiaLogger, HandlersTakeLinesAtOrAboveTheLevel) {
    auto handler = std::make_shared<CaptureHandler>();
    GaiaLogger::shared().registerHandler(handler);
    LOG(GaiaLoggerLevel::low, QStringLiteral("low line"));
    GaiaLogger::shared().setLogLevel(GaiaLoggerLevel::medium);
    LOG(GaiaLoggerLevel::low, QStringLiteral("dropped"));
    LOG(GaiaLoggerLevel::high, QStringLiteral("high line"));
    GaiaLogger::shared().reset();
    // Two of the three lines arrive: the first was logged before the level rose to medium, the
    // second after it and below it.
    ASSERT_EQ(handler->lines.size(), 2u);
    EXPECT_EQ(handler->lines[0].message, QStringLiteral("low line"));
    EXPECT_TRUE(handler->lines[0].file.endsWith(QStringLiteral("GaiaLoggerTest.cpp")));
    EXPECT_GT(handler->lines[0].line, 0);
    EXPECT_EQ(handler->lines[1].level, GaiaLoggerLevel::high);
}

TEST(GaiaLogger, PrintedLineFormat) {
    GaiaLogger::shared().reset();
    std::vector<QString> contents;
    // The closure writes to a local by reference, so it must be replaced before contents goes out
    // of scope.
    Logger::share().setStoreClosure([&contents](const LogEntity& e) { contents.push_back(e.content); });
    GaiaLogger::shared().log(GaiaLoggerLevel::low, QStringLiteral("First request"),
                             QStringLiteral("/src/GaiaOTA/GaiaUpdateManager.cpp"), 321, QStringLiteral("handleUpgradeMessage"));
    Logger::share().setStoreClosure({});
    ASSERT_EQ(contents.size(), 1u);
    // The path is cut to its file name, and the time has four digits after the point. The line may
    // follow a prefix that ends in "- ".
    static const QRegularExpression re(
        QStringLiteral(R"((^|- )\d\d:\d\d:\d\d\.\d{4} GaiaUpdateManager\.cpp:321 handleUpgradeMessage: First request$)"));
    EXPECT_TRUE(re.match(contents[0]).hasMatch()) << contents[0].toStdString();
}
