/*
 * Checks how AsyncHelper turns functions that report through a callback into futures whose
 * continuation runs on a context object. The callback may fire before the function returns or from
 * another thread, and the result is seen only once the event loop runs, hence the waits.
 */
#include "common/Helper/AsyncHelper.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QObject>
#include <thread>

TEST(AsyncHelper, ImmediateCallbackResolvesWithoutDeadlock) {
    QObject context;
    std::optional<int> got;
    AsyncHelper::asyncFunction<int>([](std::function<void(int)> done) { done(42); })
        .then(&context, [&](int v) { got = v; });
    EXPECT_TRUE(TestUtil::waitUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got, 42);
}

TEST(AsyncHelper, CallbackFromAnotherThreadAndSecondCallIgnored) {
    QObject context;
    std::vector<int> got;
    AsyncHelper::asyncFunction<int>([](std::function<void(int)> done) {
        // The thread is detached and holds its own copy of done, so it may outlive the function
        // that started it.
        std::thread([done] {
            done(1);
            done(2);
        }).detach();
    }).then(&context, [&](int v) { got.push_back(v); });
    EXPECT_TRUE(TestUtil::waitUntil([&] { return !got.empty(); }));
    // Gives the second call a chance to show up; only the first value may arrive.
    TestUtil::processEvents();
    EXPECT_EQ(got, std::vector<int>{1});
}

TEST(AsyncHelper, ThrowingFunctionDecidesErrorThenValueThenUnknown) {
    struct Row {
        std::optional<int> value;
        std::optional<AsyncError> error;
        bool ok;
        QString domain;
    };
    // An error wins even when a value of 5 comes with it. With neither, the result is a made-up
    // error of domain UnknownError and code 0.
    const Row rows[] = {
        {5, std::nullopt, true, {}},
        {5, AsyncError{QStringLiteral("Net"), 3, {}}, false, QStringLiteral("Net")},
        {std::nullopt, std::nullopt, false, QStringLiteral("UnknownError")},
    };
    for (const Row& r : rows) {
        QObject context;
        std::optional<AsyncResult<int>> got;
        AsyncHelper::asyncThrowingFunction<int>(
            [r](std::function<void(std::optional<int>, std::optional<AsyncError>)> done) { done(r.value, r.error); })
            .then(&context, [&](AsyncResult<int> result) { got = result; });
        ASSERT_TRUE(TestUtil::waitUntil([&] { return got.has_value(); }));
        EXPECT_EQ(got->ok(), r.ok);
        if (r.ok) {
            EXPECT_EQ(got->value, r.value);
        } else {
            EXPECT_EQ(got->error->domain, r.domain);
            EXPECT_EQ(got->error->code, r.error ? r.error->code : 0);
        }
    }
}
