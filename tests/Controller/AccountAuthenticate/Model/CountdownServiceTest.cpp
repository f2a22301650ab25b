#include "Controller/AccountAuthenticate/Model/CountdownService.h"
#include "Platform/UserDefaults.h"
#include "Platform/WallClock.h"
#include "Stability/Logger.h"
#include "../SignInTestSupport.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <optional>

using namespace std::chrono_literals;
using Platform::UserDefaults;

namespace {
class Countdown : public ::testing::Test {
protected:
    void SetUp() override {
        m_clock = std::make_unique<FakeScheduler>();
        m_wall = std::make_unique<SignInTest::FakeWallClock>(*m_clock);
        CountdownService probe(m_key);
        probe.stop();
    }
    void TearDown() override {
        CountdownService(m_key).stop();
        m_wall.reset();
        m_clock.reset();
    }
    std::unique_ptr<CountdownService> make() {
        auto s = std::make_unique<CountdownService>(m_key);
        s->countdownUpdateCallback = [this](int left) { m_ticks.push_back(left); };
        s->countdownEndedCallback = [this]() { ++m_ended; };
        return s;
    }
    bool stored() const {
        return UserDefaults::standard().contains(m_key + QStringLiteral("lastTime")) ||
               UserDefaults::standard().contains(m_key + QStringLiteral("lastCountdown"));
    }

    const QString m_key = CountdownService::registerKey;
    std::unique_ptr<FakeScheduler> m_clock;
    std::unique_ptr<SignInTest::FakeWallClock> m_wall;
    std::vector<int> m_ticks;
    int m_ended = 0;
};
} // namespace

TEST_F(Countdown, CountsWholeSecondsAndEndsOnTime) {
    auto service = make();
    service->resetAndStart(60);
    EXPECT_TRUE(service->isCountdownRunning());
    EXPECT_TRUE(stored());
    m_clock->advance(999ms);
    EXPECT_TRUE(m_ticks.empty());
    m_clock->advance(1ms);
    ASSERT_EQ(m_ticks.size(), 1u);
    EXPECT_EQ(m_ticks.front(), 58); // the time left from the stored start, the fraction dropped
    m_clock->advance(57s);
    EXPECT_EQ(m_ticks.back(), 1);
    EXPECT_EQ(m_ticks.size(), 58u);
    EXPECT_EQ(m_ended, 0);
    EXPECT_TRUE(stored());
    m_clock->advance(1s); // 59 s after the start
    EXPECT_EQ(m_ended, 1);
    EXPECT_FALSE(service->isCountdownRunning());
    EXPECT_FALSE(stored());
    m_clock->advance(5s);
    EXPECT_EQ(m_ended, 1);
    EXPECT_EQ(*std::min_element(m_ticks.begin(), m_ticks.end()), 1);
    for (size_t i = 1; i < m_ticks.size(); ++i) EXPECT_EQ(m_ticks[i], m_ticks[i - 1] - 1);
}

// A count-down counts the whole seconds left from its stored start, a moment after it: started
// afresh or resumed some time into a stored one, it reports first, a second in, the whole seconds
// then left minus one, and ends with the tick after the one that reports 1.
TEST_F(Countdown, CountsTheWholeSecondsLeftFromTheStoredStart) {
    struct Case {
        const char* name;
        double length;
        std::chrono::milliseconds resumedAfter; // 0: started afresh
        std::optional<int> firstTick;           // a second after the start or the resumption
        std::chrono::milliseconds endsAfter;    // after the start or the resumption
    };
    const Case cases[] = {
        {"a minute", 60, 0ms, 58, 59s},
        {"a minute and a fraction", 60.7, 0ms, 59, 60s},
        {"two seconds", 2, 0ms, std::nullopt, 1s},
        {"a second and a half", 1.5, 0ms, std::nullopt, 1s},
        {"resumed 20 s into a minute", 60, 20s, 38, 39s},
        {"resumed 20.3 s into a minute", 60, 20300ms, 38, 39s},
        {"resumed with a second and a half left", 60, 58500ms, std::nullopt, 1s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountdownService(m_key).stop();
        m_ticks.clear();
        m_ended = 0;
        std::unique_ptr<CountdownService> service = make();
        service->resetAndStart(c.length);
        if (c.resumedAfter > 0ms) {
            service.reset(); // the screen closes; the stored count-down stays
            m_clock->advance(c.resumedAfter);
            service = make();
            ASSERT_TRUE(service->resumeCountdown());
        }
        m_clock->advance(999ms);
        EXPECT_TRUE(m_ticks.empty());
        EXPECT_EQ(m_ended, 0);
        m_clock->advance(1ms);
        if (c.firstTick) {
            ASSERT_EQ(m_ticks.size(), 1u);
            EXPECT_EQ(m_ticks.front(), *c.firstTick);
        } else {
            EXPECT_TRUE(m_ticks.empty());
        }
        if (c.endsAfter > 1s) {
            m_clock->advance(c.endsAfter - 1s - 1ms);
            EXPECT_EQ(m_ended, 0);
            EXPECT_EQ(m_ticks.back(), 1);
            m_clock->advance(1ms);
        }
        EXPECT_EQ(m_ended, 1);
        EXPECT_FALSE(stored());
        EXPECT_FALSE(service->isCountdownRunning());
    }
}

TEST_F(Countdown, ResumesAfterReopeningAndAfterARestart) {
    struct Case {
        const char* name;
        bool restart;
    };
    for (const Case c : {Case{"reopen", false}, Case{"restart", true}}) {
        SCOPED_TRACE(c.name);
        m_ticks.clear();
        m_ended = 0;
        const QDateTime started = Platform::WallClock::now();
        make()->resetAndStart(60); // the screen closes: the service goes, its stored state stays
        m_clock->advance(20s);
        if (c.restart) {
            UserDefaults::standard().sync();
            UserDefaults::resetStandard(UserDefaults::standard().filePath());
        }
        auto service = make();
        ASSERT_TRUE(service->resumeCountdown());
        ASSERT_TRUE(service->startTime());
        EXPECT_EQ(*service->startTime(), started);
        m_clock->advance(1s);
        ASSERT_FALSE(m_ticks.empty());
        EXPECT_EQ(m_ticks.front(), 38);
        m_clock->advance(37s);
        EXPECT_EQ(m_ended, 0);
        m_clock->advance(1s); // 59 s after the start
        EXPECT_EQ(m_ended, 1);
        EXPECT_FALSE(stored());
    }
}

TEST_F(Countdown, NothingToResume) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const QString timeKey = m_key + QStringLiteral("lastTime");
    const QString lengthKey = m_key + QStringLiteral("lastCountdown");
    const Case cases[] = {
        {"nothing stored", [] {}},
        {"ended", [&] {
             auto s = make();
             s->resetAndStart(5);
             m_clock->advance(6s);
         }},
        {"stopped", [&] {
             make()->resetAndStart(60);
             CountdownService(m_key).stop();
         }},
        {"expired while closed", [&] {
             make()->resetAndStart(30);
             m_clock->advance(31s);
         }},
        {"start not a date", [&] {
             UserDefaults::standard().setValue(timeKey, QStringLiteral("yesterday"));
             UserDefaults::standard().setValue(lengthKey, 60.0);
         }},
        {"length not a number", [&] {
             UserDefaults::standard().setValue(timeKey, m_wall->start());
             UserDefaults::standard().setValue(lengthKey, QStringLiteral("long"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountdownService(m_key).stop();
        c.arrange();
        m_ticks.clear();
        m_ended = 0;
        auto service = make();
        EXPECT_FALSE(service->resumeCountdown());
        EXPECT_FALSE(service->isCountdownRunning());
        m_clock->advance(2s);
        EXPECT_TRUE(m_ticks.empty());
        EXPECT_EQ(m_ended, 0);
    }
}

// With a second or less left nothing would be counted and the end never reported: the count-down
// is over, and nothing is left behind for the next opening.
TEST_F(Countdown, UnderASecondLeftEndsCleanly) {
    for (const std::chrono::milliseconds into : {59500ms, 59000ms}) {
        SCOPED_TRACE(into.count());
        make()->resetAndStart(60);
        m_clock->advance(into);
        auto service = make();
        EXPECT_FALSE(service->resumeCountdown());
        EXPECT_FALSE(service->isCountdownRunning());
        EXPECT_FALSE(stored()); // nothing left behind for the next opening
        m_clock->advance(3s);
        EXPECT_TRUE(m_ticks.empty());
        EXPECT_EQ(m_ended, 0);
    }
}

TEST_F(Countdown, NeverRunsLongerThanItsLength) {
    // The calendar clock was set back after the count-down started.
    UserDefaults::standard().setValue(m_key + QStringLiteral("lastTime"), m_wall->start().addSecs(3600));
    UserDefaults::standard().setValue(m_key + QStringLiteral("lastCountdown"), 30.0);
    auto service = make();
    ASSERT_TRUE(service->resumeCountdown());
    m_clock->advance(1s);
    ASSERT_FALSE(m_ticks.empty());
    EXPECT_LE(m_ticks.front(), 29);
    m_clock->advance(29s);
    EXPECT_EQ(m_ended, 1);
}

TEST_F(Countdown, LengthsWithoutAWholeSecondStartNothing) {
    for (const double length : {0.0, 0.9, 1.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(length);
        auto service = make();
        service->resetAndStart(length);
        EXPECT_FALSE(service->isCountdownRunning());
        EXPECT_FALSE(stored());
        m_clock->advance(2s);
        EXPECT_TRUE(m_ticks.empty());
        EXPECT_EQ(m_ended, 0);
    }
}

// Replaced by one with nothing to count, a running count-down ends at once and reports its end,
// once: its last count would otherwise stand with no tick or end to come.
TEST_F(Countdown, AReplacementWithoutAWholeSecondEndsTheRunningOne) {
    for (const double length : {1.0, 0.5, 0.0, -5.0, std::nan("")}) {
        SCOPED_TRACE(length);
        m_ended = 0;
        auto service = make();
        service->resetAndStart(60);
        m_clock->advance(5s);
        m_ticks.clear();
        service->resetAndStart(length);
        EXPECT_EQ(m_ended, 1);
        EXPECT_FALSE(service->isCountdownRunning());
        EXPECT_FALSE(stored());
        m_clock->advance(60s);
        EXPECT_TRUE(m_ticks.empty());
        EXPECT_EQ(m_ended, 1);
        // With none running, there is no end to report.
        service->resetAndStart(length);
        EXPECT_EQ(m_ended, 1);
    }
}

TEST_F(Countdown, RestartReplacesAndStopSilences) {
    auto service = make();
    service->resetAndStart(60);
    m_clock->advance(10s);
    service->resetAndStart(30);
    m_ticks.clear();
    m_clock->advance(1s);
    ASSERT_EQ(m_ticks.size(), 1u); // only the new count-down ticks
    EXPECT_EQ(m_ticks.front(), 28);
    EXPECT_EQ(UserDefaults::standard().object(m_key + QStringLiteral("lastCountdown")).toDouble(), 30.0);
    service->stop();
    EXPECT_FALSE(service->isCountdownRunning());
    EXPECT_FALSE(stored());
    m_clock->advance(40s);
    EXPECT_EQ(m_ticks.size(), 1u);
    EXPECT_EQ(m_ended, 0);
}

TEST_F(Countdown, EachModeHasItsOwnAndTheSettingsNameNoAccount) {
    EXPECT_EQ(CountdownService::registerKey, QStringLiteral("register"));
    EXPECT_EQ(CountdownService::changePasswordKey, QStringLiteral("changePassword"));
    EXPECT_EQ(CountdownService::loginForCodeKey, QStringLiteral("LoginForCodeViewController"));
    CountdownService first(CountdownService::registerKey);
    first.resetAndStart(60);
    EXPECT_TRUE(UserDefaults::standard().contains(QStringLiteral("registerlastTime")));
    EXPECT_TRUE(UserDefaults::standard().contains(QStringLiteral("registerlastCountdown")));
    EXPECT_FALSE(CountdownService(CountdownService::changePasswordKey).resumeCountdown());
    EXPECT_FALSE(CountdownService(CountdownService::loginForCodeKey).resumeCountdown());
    CountdownService again(CountdownService::registerKey);
    EXPECT_TRUE(again.resumeCountdown());
    first.stop();
}

// A stored length no count-down can have reads as none, is removed, and is logged once.
TEST_F(Countdown, StoredLengthOutOfRangeReadsAsAbsentOnce) {
    // Longer than any count-down started: a year, the largest whole number of seconds, a day and a second.
    const double lengths[] = {1e300, -5.0, std::numeric_limits<double>::infinity(), 2147483648.0,
                              2147483647.0, 365.0 * 24 * 3600, 24.0 * 3600 + 1};
    for (const double length : lengths) {
        SCOPED_TRACE(length);
        QStringList lines;
        Logger::share().setStoreClosure([&lines](const LogEntity& e) { lines.append(e.content); });
        UserDefaults::standard().setValue(m_key + QStringLiteral("lastTime"), m_wall->start());
        UserDefaults::standard().setValue(m_key + QStringLiteral("lastCountdown"), length);
        auto service = make();
        EXPECT_FALSE(service->resumeCountdown());
        EXPECT_FALSE(service->isCountdownRunning());
        EXPECT_FALSE(stored());
        EXPECT_FALSE(make()->resumeCountdown());
        Logger::share().setStoreClosure(nullptr);
        EXPECT_EQ(lines.filter(QStringLiteral("count-down length out of range")).size(), 1) << lines.join("\n").toStdString();
        m_clock->advance(2s);
        EXPECT_TRUE(m_ticks.empty());
    }
}

// A count-down asked for longer than the longest is started at the longest, so what is stored
// resumes; the longest stored resumes too.
TEST_F(Countdown, TheLongestCountdownIsStartedAndResumed) {
    auto service = make();
    service->resetAndStart(365.0 * 24 * 3600);
    EXPECT_EQ(UserDefaults::standard().object(m_key + QStringLiteral("lastCountdown")).toDouble(), CountdownService::kMaxCountdownSeconds);
    m_clock->advance(1s);
    ASSERT_EQ(m_ticks.size(), 1u);
    EXPECT_EQ(m_ticks.front(), static_cast<int>(CountdownService::kMaxCountdownSeconds) - 2);
    service.reset();
    m_clock->advance(1s);
    auto again = make();
    EXPECT_TRUE(again->resumeCountdown());
    EXPECT_TRUE(stored());
    m_clock->advance(1s);
    EXPECT_EQ(m_ticks.back(), static_cast<int>(CountdownService::kMaxCountdownSeconds) - 4);
}
