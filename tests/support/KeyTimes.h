#pragma once
#include "common/View/InputAwareApplication.h"

#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QThread>
#include <QWindow>
#include <QtTest/qtestkeyboard.h>
#include <QtTest/qtestspontaneevent.h>
#include <chrono>

// The window system's clock as the keys it delivers carry it: while it lives, the time of the last
// key the window system delivered, and when that was on the application's clock; read on from there
// by the monotonic clock both run on, 32 bits of milliseconds as X's. A test stamps the keys it makes
// up with it.
class KeyTimes : public QObject {
public:
    KeyTimes() { qApp->installEventFilter(this); }
    ~KeyTimes() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && event->spontaneous() && static_cast<QKeyEvent*>(event)->timestamp() != 0) {
            stamp = static_cast<QKeyEvent*>(event)->timestamp();
            at = InputAwareApplication::steadyNow();
        }
        return false;
    }
    // The window system's time now, moved by `offsetMs`; never 0, which is no time.
    quint64 now(qint64 offsetMs = 0) const {
        const auto time = quint32(stamp + quint64((InputAwareApplication::steadyNow() - at).count() + offsetMs));
        return time == 0 ? 1 : time;
    }
    // The window system's clock starts from `base` (its time now), and the application learns it from
    // Shift typed into `window` as a user types.
    void restartAt(QWindow* window, quint64 base);
    // The application learns the clock of the keys QTest makes again.
    void backToTestKeys(QWindow* window) {
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(window, Qt::Key_Shift);
            QThread::msleep(60);
        }
    }
    quint64 stamp = 0;  // none yet: 0
    std::chrono::milliseconds at{0};
};

// `key` as the window system delivers it to `window`: spontaneous, stamped `stamp` on its clock, with
// X's key code `scanCode` (0: none) and, when `autoRepeat`, Qt's mark of a repeat.
inline void deliverWindowSystemKey(QWindow* window, QEvent::Type type, Qt::Key key, quint64 stamp, quint32 scanCode = 0,
                                   bool autoRepeat = false) {
    const QString text = key == Qt::Key_Return ? QStringLiteral("\r") : key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    QKeyEvent event(type, key, Qt::NoModifier, scanCode, 0, 0, text, autoRepeat);
    event.setTimestamp(stamp);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QCoreApplication::instance()->notify(window, &event);
}

inline void KeyTimes::restartAt(QWindow* window, quint64 base) {
    stamp = base;
    at = InputAwareApplication::steadyNow();
    for (int i = 0; i < 4; ++i) {
        const quint64 time = now();
        deliverWindowSystemKey(window, QEvent::KeyPress, Qt::Key_Shift, time, 50);
        deliverWindowSystemKey(window, QEvent::KeyRelease, Qt::Key_Shift, time, 50);
        QThread::msleep(60);
    }
}

// Qt's AT-SPI bridge as a screen reader's user has it: it takes every key press and release the
// window system delivers and, once the screen reader has answered that it does not want them
// (answer()), posts a copy of each in its place, to be delivered when the event loop next runs: the
// same key, text, modifiers, native codes and repeat mark, but no time and not spontaneous.
class ScreenReaderBridge : public QObject {
public:
    ScreenReaderBridge() { qApp->installEventFilter(this); }
    ~ScreenReaderBridge() override {
        qApp->removeEventFilter(this);
        for (const auto& waiting : m_waiting) delete waiting.second;
    }
    bool eventFilter(QObject* target, QEvent* event) override {
        if (!event->spontaneous() || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        m_waiting.append({target, new QKeyEvent(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                                                key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count())});
        return true;
    }
    // The screen reader answers for every key waiting.
    void answer() {
        for (const auto& waiting : m_waiting) {
            if (waiting.first) QCoreApplication::postEvent(waiting.first, waiting.second);
            else delete waiting.second;
        }
        m_waiting.clear();
    }
    qsizetype waiting() const { return m_waiting.size(); }

private:
    QList<QPair<QPointer<QObject>, QKeyEvent*>> m_waiting;
};
