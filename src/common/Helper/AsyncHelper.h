#pragma once
#include "Platform/Dispatch.h"

#include <QFuture>
#include <QPromise>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// An error as completion-based operations report it.
struct AsyncError {
    QString domain;
    int code = 0;
    QString message;
};

// A value or an error: what a throwing operation resolves to (no exceptions cross subsystems).
template <typename T>
struct AsyncResult {
    std::optional<T> value;
    std::optional<AsyncError> error;
    bool ok() const { return !error.has_value(); }
};

// Bridges completion-based operations to QFuture, so callers can chain with `.then(context, ...)`.
// The operation is started on the main queue, never inside the call; its callback may come on any
// thread. An operation must call back once; later calls are ignored. Nothing times out here
// (RetryHelper::performWithTimeout does).
class AsyncHelper {
public:
    template <typename T>
    static QFuture<T> asyncFunction(std::function<void(std::function<void(T)>)> operation) {
        auto promise = std::make_shared<QPromise<T>>();
        auto called = std::make_shared<std::atomic<bool>>(false);
        QFuture<T> future = promise->future();
        promise->start();
        Platform::Dispatch::main().async([operation = std::move(operation), promise, called] {
            operation([promise, called](T value) {
                if (called->exchange(true)) return;
                promise->addResult(std::move(value));
                promise->finish();
            });
        });
        return future;
    }

    // The callback decides: an error wins (also beside a value), then a value; neither gives the
    // error of domain "UnknownError", code 0.
    template <typename T>
    static QFuture<AsyncResult<T>> asyncThrowingFunction(
        std::function<void(std::function<void(std::optional<T>, std::optional<AsyncError>)>)> operation) {
        return asyncFunction<AsyncResult<T>>(
            [operation = std::move(operation)](std::function<void(AsyncResult<T>)> resume) {
                operation([resume](std::optional<T> value, std::optional<AsyncError> error) {
                    AsyncResult<T> result;
                    if (error) {
                        result.error = std::move(error);
                    } else if (value) {
                        result.value = std::move(value);
                    } else {
                        result.error = AsyncError{QStringLiteral("UnknownError"), 0, {}};
                    }
                    resume(std::move(result));
                });
            });
    }
};
