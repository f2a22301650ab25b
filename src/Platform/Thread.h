#pragma once
// The one way the application starts a thread of its own: named, and with an alternate signal
// stack from its first instruction of ours to its end, so that a stack overflow on it still writes
// the crash line.
#include "Platform/ThreadSignalStack.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>
#include <pthread.h>
#include <thread>
#include <type_traits>
#include <utility>

namespace Platform {

// Names the calling thread as `ps -L`, `top -H`, a debugger and a core file show it: the first 15
// bytes of `name` (the system's limit), which our names keep to ASCII.
inline void nameThisThread(const QString& name) {
    const QByteArray bytes = name.toUtf8().left(15);
    ::pthread_setname_np(::pthread_self(), bytes.constData());
}

// Starts `fn` on a thread of its own, named `name`, with its alternate signal stack for as long as
// `fn` runs. Joined or detached as any std::thread.
template <typename Fn>
std::thread startThread(const QString& name, Fn&& fn) {
    return std::thread([name, fn = std::decay_t<Fn>(std::forward<Fn>(fn))]() mutable {
        nameThisThread(name);
        const ThreadSignalStack signalStack;
        fn();
    });
}

// Starts a QThread of ours (its objects moved to it and its connections made first): named `name`
// (its object name, which Qt gives the system's thread), with its alternate signal stack from its
// start to its end.
inline void startThread(QThread& thread, const QString& name) {
    thread.setObjectName(name);
    QObject::connect(&thread, &QThread::started, &thread, [] { keepThreadSignalStack(); }, Qt::DirectConnection);
    thread.start();
}

} // namespace Platform
