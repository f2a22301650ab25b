/*
 * Holds off sleep and screen blanking through two independent D-Bus services, logind on the system
 * bus and the screen saver on the session bus. Acquiring tries both and records what each granted:
 * a descriptor from the first, a cookie from the second. Releasing undoes just what was recorded,
 * and the destructor goes through the same path. The calls block, so two services that hang can
 * cost acquire about 2000 + 2000 ms.
 */
#include "Platform/SleepInhibitor.h"

#include "Platform/DBusBuses.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {
namespace {
// Desktop services answer at once or not at all; never hold the main thread longer than this.
constexpr int kCallTimeoutMs = 2000;

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
} // namespace

std::unique_ptr<SleepInhibitor> SleepInhibitor::acquire(const QString& who, const QString& why) {
    // The constructor is private, which rules out std::make_unique here.
    std::unique_ptr<SleepInhibitor> inhibitor(new SleepInhibitor);

    QDBusConnection system = DBusBuses::system();
    if (system.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindInterface,
                                                           QStringLiteral("Inhibit"));
        call << QStringLiteral("idle:sleep") << who << why << QStringLiteral("block");
        const QDBusMessage reply = system.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            // Close-on-exec keeps a program started later from inheriting the copy and holding the
            // lock after release. A failed fcntl gives -1, the same value as holding no lock.
            const auto fd = reply.arguments().first().value<QDBusUnixFileDescriptor>();
            // The reply's descriptor closes with the message; the lock lives as long as our copy.
            if (fd.isValid()) inhibitor->m_fd = fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
        }
    }

    QDBusConnection session = DBusBuses::session();
    if (session.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                           kScreenSaverInterface, QStringLiteral("Inhibit"));
        call << who << why;
        const QDBusMessage reply = session.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            bool ok = false;
            // Success is judged by the conversion, not by the number: a cookie of 0 is accepted,
            // which is why m_hasCookie exists beside m_cookie.
            const uint cookie = reply.arguments().first().toUInt(&ok);
            if (ok) {
                inhibitor->m_cookie = cookie;
                inhibitor->m_hasCookie = true;
            }
        }
    }

    // One inhibition is enough to succeed, so callers that need to know which one they got must
    // ask the two holds methods.
    if (inhibitor->m_fd < 0 && !inhibitor->m_hasCookie) return nullptr;
    return inhibitor;
}

SleepInhibitor::~SleepInhibitor() { release(); }

bool SleepInhibitor::release() {
    if (m_released) return true;
    // Set before the work, so a release that fails is not tried again and later calls return true.
    m_released = true;
    bool ok = true;
    if (m_fd >= 0) {
        ok = ::close(m_fd) == 0 && ok;
        m_fd = -1;
    }
    if (m_hasCookie) {
        m_hasCookie = false;
        // Past the application's end (static destruction) the bus is going away with the process,
        // and the screen saver drops an inhibition whose owner leaves the bus.
        if (!QCoreApplication::instance()) return ok;
        QDBusConnection session = DBusBuses::session();
        if (session.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                               kScreenSaverInterface, QStringLiteral("UnInhibit"));
            call << m_cookie;
            const QDBusMessage reply = session.call(call, QDBus::Block, kCallTimeoutMs);
            // Keeps an earlier failure: if close failed and this call succeeds, true && false
            // still reports false.
            ok = reply.type() == QDBusMessage::ReplyMessage && ok;
        } else {
            ok = false;
        }
    }
    return ok;
}

} // namespace Platform
