#include "common/Manager/LogManager.h"
#include "Platform/Paths.h"
#include "Platform/ZipArchive.h"
#include "Stability/Logger.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace {
// Run files below the log folder. Sizes are in "units": tests pack with 1 MB read as 1 KB.
constexpr double kUnit = 1024.0;

struct LogFolder {
    LogFolder() { clear(); }
    ~LogFolder() { clear(); }
    static void clear() {
        QDir(LogManager::logFilePath()).removeRecursively();
        QFile::remove(LogManager::zipFilePath());
    }
    // A sparse file (reads as zeros, takes no disk) or incompressible bytes.
    static QString add(const QString& day, const QString& time, qint64 units, bool random = false) {
        const QString folder = LogManager::logFilePath() + QLatin1Char('/') + day;
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/LOG-") + day + QLatin1Char(' ') + time + QStringLiteral(".txt");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        const qint64 size = static_cast<qint64>(units * kUnit);
        if (random) {
            QByteArray bytes(size, '\0');
            QRandomGenerator gen(static_cast<quint32>(units));
            gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
            f.write(bytes);
        } else {
            f.resize(size);
        }
        return path;
    }
};

struct Lines {
    QStringList lines;
    Lines() {
        Logger::share().setStoreClosure([this](const LogEntity& e) { lines.append(e.content.section(QStringLiteral(" - "), 1)); });
    }
    ~Lines() { Logger::share().setStoreClosure(nullptr); }
};
} // namespace

TEST(LogManager, NewestFirstByNameAcrossDayFolders) {
    LogFolder folder;
    const QString older = LogFolder::add(QStringLiteral("2026-12-01"), QStringLiteral("09:00:00"), 1);
    const QString newer = LogFolder::add(QStringLiteral("2026-12-02"), QStringLiteral("08:00:00"), 1);
    const QString middle = LogFolder::add(QStringLiteral("2026-12-01"), QStringLiteral("10:00:00"), 1);
    QFile(LogManager::logFilePath() + QStringLiteral("/2026-12-02/notes.log")).open(QIODevice::WriteOnly);
    EXPECT_EQ(LogManager::filterLogFilePaths(30, std::nullopt, kUnit), (QStringList{newer, middle, older}));
}

TEST(LogManager, SizeLimitTakesExactlyTheBudgetAndStopsAtTheFirstMisfit) {
    LogFolder folder;
    const QString a = LogFolder::add(QStringLiteral("2026-12-03"), QStringLiteral("10:00:00"), 200);
    const QString b = LogFolder::add(QStringLiteral("2026-12-03"), QStringLiteral("09:00:00"), 130);
    LogFolder::add(QStringLiteral("2026-12-03"), QStringLiteral("08:00:00"), 1);
    EXPECT_EQ(LogManager::filterLogFilePaths(30, 330.0f, kUnit), (QStringList{a, b}));
    EXPECT_EQ(LogManager::filterLogFilePaths(30, 329.0f, kUnit), QStringList{a});
}

TEST(LogManager, NoLogsGiveNone) {
    LogFolder folder;
    QDir().mkpath(LogManager::logFilePath());
    Lines lines;
    EXPECT_EQ(LogManager::getLogZipData(LogManager::Budget{330, 50, 60, kUnit}), std::nullopt);
    EXPECT_TRUE(lines.lines.contains(QStringLiteral("No logs to compress.")));
}

TEST(LogManager, NewestFileAloneBeyondTheBudgetGivesNone) {
    LogFolder folder;
    LogFolder::add(QStringLiteral("2026-12-04"), QStringLiteral("10:00:00"), 331);
    LogFolder::add(QStringLiteral("2026-12-04"), QStringLiteral("09:00:00"), 1);
    EXPECT_EQ(LogManager::getLogZipData(LogManager::Budget{330, 50, 60, kUnit}), std::nullopt);
}

TEST(LogManager, SparseLogsPackSmallAndUnpackWithTheirNames) {
    LogFolder folder;
    LogFolder::add(QStringLiteral("2026-12-05"), QStringLiteral("10:00:00"), 100);
    LogFolder::add(QStringLiteral("2026-12-04"), QStringLiteral("10:00:00"), 100);
    const auto data = LogManager::getLogZipData(LogManager::Budget{330, 50, 60, kUnit});
    ASSERT_TRUE(data);
    EXPECT_LE(data->size(), 60 * kUnit);
    EXPECT_EQ(Platform::ZipArchive::entryNames(LogManager::zipFilePath()),
              (QStringList{QStringLiteral("2026-12-05/LOG-2026-12-05 10:00:00.txt"),
                           QStringLiteral("2026-12-04/LOG-2026-12-04 10:00:00.txt")}));
}

// Incompressible runs of 200, 100 and 50 units: 330 packs two, 280 and 230 pack one, 180 none.
TEST(LogManager, ShrinksTheBudgetUntilNothingFits) {
    LogFolder folder;
    LogFolder::add(QStringLiteral("2026-12-06"), QStringLiteral("12:00:00"), 200, true);
    LogFolder::add(QStringLiteral("2026-12-06"), QStringLiteral("11:00:00"), 100, true);
    LogFolder::add(QStringLiteral("2026-12-06"), QStringLiteral("10:00:00"), 50, true);
    Lines lines;
    EXPECT_EQ(LogManager::getLogZipData(LogManager::Budget{330, 50, 60, kUnit}), std::nullopt);
    const auto taken = lines.lines.filter(QStringLiteral("filter logFiles totalFileSize: "));
    ASSERT_EQ(taken.size(), 4);
    EXPECT_TRUE(taken[0].startsWith(QStringLiteral("filter logFiles totalFileSize: 300MB")));
    EXPECT_TRUE(taken[1].startsWith(QStringLiteral("filter logFiles totalFileSize: 200MB")));
    EXPECT_TRUE(taken[2].startsWith(QStringLiteral("filter logFiles totalFileSize: 200MB")));
    EXPECT_TRUE(taken[3].startsWith(QStringLiteral("filter logFiles totalFileSize: 0MB")));
    EXPECT_TRUE(lines.lines.contains(QStringLiteral("No logs to compress.")));
}

TEST(LogManager, BudgetRunsOutWithTheFixedMessage) {
    LogFolder folder;
    // 80 and 30 both take the file; its archive stays above 10; the next budget is below 0.
    LogFolder::add(QStringLiteral("2026-12-07"), QStringLiteral("12:00:00"), 30, true);
    Lines lines;
    EXPECT_EQ(LogManager::getLogZipData(LogManager::Budget{80, 50, 10, kUnit}), std::nullopt);
    EXPECT_TRUE(lines.lines.contains(QStringLiteral("无法将压缩文件大小降低到 10.0 MB 以下。")));
    EXPECT_EQ(lines.lines.filter(QStringLiteral("Logs compressed successfully to: ")).size(), 2);
}

TEST(LogManager, AsynchronousFormCompletesOnTheMainQueue) {
    LogFolder folder;
    LogFolder::add(QStringLiteral("2026-12-08"), QStringLiteral("12:00:00"), 1);
    std::optional<std::optional<QByteArray>> result;
    LogManager::getLogZipData([&](std::optional<QByteArray> data) { result = data; });
    EXPECT_FALSE(result.has_value());
    ASSERT_TRUE(TestUtil::waitUntil([&] { return result.has_value(); }, 10000));
    EXPECT_TRUE(result->has_value());
}

TEST(LogManager, NamesAndPaths) {
    EXPECT_EQ(LogManager::logFilePath(), Platform::Paths::logRoot());
    EXPECT_FALSE(LogManager::zipFilePath().startsWith(LogManager::logFilePath() + QLatin1Char('/')));
    EXPECT_EQ(LogManager::getFileURL(QStringLiteral("a/b.txt")), LogManager::logFilePath() + QStringLiteral("/a/b.txt"));
    EXPECT_EQ(LogManager::getCurrentDateString().size(), 13);
}
