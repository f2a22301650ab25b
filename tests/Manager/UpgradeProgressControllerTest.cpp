#include "Manager/UpgradeProgressController.h"
#include "support/FakeScheduler.h"

#include <gtest/gtest.h>

namespace {

struct Report {
    UpdateStage stage;
    float total;
    QString text;
};

class UpgradeProgressControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller = std::make_unique<UpgradeProgressController>();
        controller->setTotalProgressChangeCallback(
            [this](UpdateStage s, float total, const QString& text) { reports.push_back({s, total, text}); });
        controller->setTimeoutCallback([this](UpdateStage s, const QString& text) {
            timeouts.push_back({s, clock.now().count() - started, text});
        });
        started = clock.now().count();
    }
    float total() const { return controller->totalProgress(); }

    FakeScheduler clock;
    std::unique_ptr<UpgradeProgressController> controller;
    std::vector<Report> reports;
    struct Timeout {
        UpdateStage stage;
        qint64 afterMs;
        QString text;
    };
    std::vector<Timeout> timeouts;
    qint64 started = 0;
};

TEST_F(UpgradeProgressControllerTest, ResetReportsDownloadZeroAndEmptyText) {
    controller->updateRealProgress(UpdateStage::download, 40, QStringLiteral("dl"));
    reports.clear();
    controller->reset();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].stage, UpdateStage::download);
    EXPECT_EQ(reports[0].total, 0.0f);
    EXPECT_TRUE(reports[0].text.isEmpty());
    EXPECT_EQ(controller->curStage(), UpdateStage::download);
    EXPECT_TRUE(controller->tips().isEmpty());
    ASSERT_EQ(controller->stages().size(), 5u);
    for (const Stage& s : controller->stages()) EXPECT_EQ(s.progress, 0.0f);
}

// The stage timing table: measured stages land on their spans at once.
TEST_F(UpgradeProgressControllerTest, MeasuredStagesMapOntoTheirSpans) {
    struct Row {
        UpdateStage stage;
        float value;
        float total;
    };
    const Row rows[] = {{UpdateStage::download, 50, 0.5f},   {UpdateStage::download, 100, 1.0f},
                        {UpdateStage::sendData, 0, 2.0f},    {UpdateStage::sendData, 50, 50.0f},
                        {UpdateStage::sendData, 100, 98.0f}, {UpdateStage::sendData, 250, 98.0f},
                        {UpdateStage::download, 10, 0.1f}};
    for (const Row& r : rows) {
        controller->updateRealProgress(r.stage, r.value, QStringLiteral("t"));
        EXPECT_NEAR(total(), r.total, 1e-4) << updateStageName(r.stage).toStdString() << " " << r.value;
        EXPECT_EQ(reports.back().stage, r.stage);
    }
}

TEST_F(UpgradeProgressControllerTest, TimerStagesStepAndTimeOutOnSchedule) {
    struct Row {
        UpdateStage stage;
        double interval;
        float firstTotal;
        double fullAfter;
        float fullTotal;
        std::optional<double> timeout;
    };
    const Row rows[] = {{UpdateStage::prepare, 1.6, 1.1f, 16.0, 2.0f, 60.0},
                        {UpdateStage::verify, 2.0, 98.1f, 20.0, 99.0f, std::nullopt},
                        {UpdateStage::restart, 0.8, 99.1f, 8.0, 100.0f, 60.0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(updateStageName(r.stage).toStdString());
        controller->reset();
        reports.clear();
        timeouts.clear();
        started = clock.now().count();
        controller->startTimer(r.stage, r.interval, 10, QStringLiteral("tips"));
        EXPECT_TRUE(reports.empty()) << "entering a timer stage reports nothing";
        clock.advanceSeconds(r.interval - 0.01);
        EXPECT_TRUE(reports.empty());
        clock.advanceSeconds(0.01);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NEAR(reports[0].total, r.firstTotal, 1e-3);
        EXPECT_EQ(reports[0].text, QStringLiteral("tips"));
        clock.advanceSeconds(r.fullAfter - r.interval);
        EXPECT_NEAR(total(), r.fullTotal, 1e-3);
        EXPECT_EQ(reports.size(), 10u);
        EXPECT_FALSE(controller->hasStepTimer()) << "the step timer stops at 100";
        clock.advanceSeconds(61);
        EXPECT_EQ(reports.size(), 10u);
        if (r.timeout) {
            ASSERT_EQ(timeouts.size(), 1u);
            EXPECT_EQ(timeouts[0].stage, r.stage);
            EXPECT_EQ(timeouts[0].afterMs, static_cast<qint64>(*r.timeout * 1000));
            EXPECT_EQ(timeouts[0].text,
                      updateStageName(r.stage) + QStringLiteral(" stage timeout after 60.0 seconds"));
        } else {
            EXPECT_TRUE(timeouts.empty());
        }
    }
}

TEST_F(UpgradeProgressControllerTest, WatchdogReportsAStallBetweenTenAndTwentySeconds) {
    controller->updateRealProgress(UpdateStage::sendData, 0, QStringLiteral("u"));
    clock.advanceSeconds(3);
    controller->updateRealProgress(UpdateStage::sendData, 5, QStringLiteral("u"));  // does not restart the watch
    clock.advanceSeconds(7);  // first tick at 10 s sees a change
    EXPECT_TRUE(timeouts.empty());
    EXPECT_EQ(controller->lastProgress(), 5.0f);
    clock.advanceSeconds(10);  // second tick at 20 s: unchanged since the first
    ASSERT_EQ(timeouts.size(), 1u);
    EXPECT_EQ(timeouts[0].stage, UpdateStage::sendData);
    EXPECT_EQ(timeouts[0].afterMs, 20000);
    EXPECT_EQ(timeouts[0].text, QStringLiteral("SendData stage timeout: progress not updated for 10.0 seconds"));
    EXPECT_FALSE(controller->isTimeoutTimerRunning());
    clock.advanceSeconds(60);
    EXPECT_EQ(timeouts.size(), 1u);
}

TEST_F(UpgradeProgressControllerTest, WatchdogFirstTickStallsWhenStillAtZero) {
    controller->updateRealProgress(UpdateStage::sendData, 0, QStringLiteral("u"));
    clock.advanceSeconds(10);
    ASSERT_EQ(timeouts.size(), 1u);
    EXPECT_EQ(timeouts[0].afterMs, 10000);
}

TEST_F(UpgradeProgressControllerTest, ProgressKeepsTheWatchdogQuiet) {
    controller->updateRealProgress(UpdateStage::sendData, 0, QStringLiteral("u"));
    for (int i = 1; i <= 20; ++i) {
        clock.advanceSeconds(5);
        controller->updateRealProgress(UpdateStage::sendData, static_cast<float>(i * 4), QStringLiteral("u"));
    }
    EXPECT_TRUE(timeouts.empty());
}

TEST_F(UpgradeProgressControllerTest, LeftStageTimerStopsWithoutCallback) {
    controller->startTimer(UpdateStage::prepare, 1.6, 10, QStringLiteral("p"));
    clock.advanceSeconds(5);
    controller->updateRealProgress(UpdateStage::sendData, 0, QStringLiteral("u"));
    for (int i = 1; i <= 30; ++i) {  // the transfer keeps moving for 60 s
        clock.advanceSeconds(2);
        controller->updateRealProgress(UpdateStage::sendData, static_cast<float>(i), QStringLiteral("u"));
    }
    controller->startTimer(UpdateStage::verify, 2.0, 10, QStringLiteral("v"));  // no time-out of its own
    clock.advanceSeconds(30);
    EXPECT_TRUE(timeouts.empty()) << "neither the prepare time-out nor the left watchdog fires";
    EXPECT_FALSE(controller->hasTimeoutTimer());
}

TEST_F(UpgradeProgressControllerTest, RealProgressOnATimerStageMovesSilently) {
    controller->updateRealProgress(UpdateStage::verify, 50, QStringLiteral("v"));
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(controller->curStage(), UpdateStage::verify);
    EXPECT_EQ(controller->tips(), QStringLiteral("v"));
    // Entering a stage moves the total to its start, even backwards.
    controller->updateRealProgress(UpdateStage::download, 0, QStringLiteral("d"));
    EXPECT_EQ(total(), 0.0f);
}

TEST_F(UpgradeProgressControllerTest, ResetStopsEveryTimer) {
    controller->startTimer(UpdateStage::restart, 0.8, 10, QStringLiteral("r"));
    controller->reset();
    reports.clear();
    clock.advanceSeconds(120);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(timeouts.empty());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(UpgradeProgressControllerTest, DestroyedControllerLeavesNoLiveTimer) {
    controller->startTimer(UpdateStage::prepare, 1.6, 10, QStringLiteral("p"));
    controller.reset();
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advanceSeconds(120);
    EXPECT_TRUE(reports.empty());
}

} // namespace
