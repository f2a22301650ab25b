#include "Platform/TrayHostWatcher.h"

#include "Platform/DBusBuses.h"
#include "Platform/LoadedLibrary.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Platform {

const char* const TrayHostWatcher::kStatusNotifierWatcher = "org.kde.StatusNotifierWatcher";

namespace {
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// The X protocol's client message as xcb hands it over (32 bytes on the wire).
struct ClientMessage {
    std::uint8_t responseType; // 33; the top bit says it was sent by another client
    std::uint8_t format;
    std::uint16_t sequence;
    std::uint32_t window;
    std::uint32_t type;
    std::uint32_t data32[5]; // MANAGER: time, the selection, its new owner, ...
};
static_assert(sizeof(ClientMessage) == 32);
constexpr std::uint8_t kClientMessage = 33;

// The atom named `name` on the X connection, or 0. One round trip to the X server.
quint32 internAtom(void* connection, const QByteArray& name) {
    struct Cookie {
        unsigned int sequence;
    };
    struct Reply {
        std::uint8_t responseType;
        std::uint8_t pad;
        std::uint16_t sequence;
        std::uint32_t length;
        std::uint32_t atom;
    };
    using Intern = Cookie (*)(void*, std::uint8_t, std::uint16_t, const char*);
    using GetReply = Reply* (*)(void*, Cookie, void**);
    // Qt's X plugin is linked with libxcb, so the library is in the process already.
    static LoadedLibrary xcb("libxcb.so.1");
    static Intern intern = nullptr;
    static GetReply reply = nullptr;
    if (!intern) xcb.find(intern, "xcb_intern_atom");
    if (!reply) xcb.find(reply, "xcb_intern_atom_reply");
    if (!intern || !reply || !connection) return 0;
    Reply* answer = reply(connection, intern(connection, 0, std::uint16_t(name.size()), name.constData()), nullptr);
    if (!answer) return 0;
    const quint32 atom = answer->atom;
    std::free(answer);
    return atom;
}
} // namespace

TrayHostWatcher::TrayHostWatcher(QObject* parent) : QObject(parent) {
    watchSessionBus();
    watchXTraySelection();
}

TrayHostWatcher::~TrayHostWatcher() {
    if (m_filtering && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void TrayHostWatcher::watchSessionBus() {
    QDBusConnection bus = DBusBuses::session();
    if (!bus.isConnected()) return;
    const QString watcher = QString::fromLatin1(kStatusNotifierWatcher);
    m_busWatcher = new QDBusServiceWatcher(watcher, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_busWatcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { announce(); });
    // A watcher that was there already and only now has a tray host to show items (whoever says
    // so: a false alarm costs one look).
    bus.connect(QString(), kWatcherPath, watcher, QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(announce()));
}

void TrayHostWatcher::watchXTraySelection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) return;
    // Qt asks for the root window's structure events itself; a new tray's MANAGER message comes with them.
    m_managerAtom = internAtom(x11->connection(), QByteArrayLiteral("MANAGER"));
    m_selectionAtom = internAtom(x11->connection(), traySelectionName(qgetenv("DISPLAY")));
    if (!m_managerAtom || !m_selectionAtom) return;
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_filtering = true;
}

bool TrayHostWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !isTrayManagerMessage(message, m_managerAtom, m_selectionAtom)) return false;
    // Whoever asks now talks to the X server again: that waits until Qt's own handling is done.
    QMetaObject::invokeMethod(this, [this] { announce(); }, Qt::QueuedConnection);
    return false;
}

void TrayHostWatcher::announce() { emit trayMayHaveAppeared(); }

bool TrayHostWatcher::isTrayManagerMessage(const void* event, quint32 managerAtom, quint32 selectionAtom) {
    if (!event || !managerAtom || !selectionAtom) return false;
    ClientMessage m;
    std::memcpy(&m, event, sizeof m);
    return (m.responseType & 0x7f) == kClientMessage && m.format == 32 && m.type == managerAtom && m.data32[1] == selectionAtom;
}

QByteArray TrayHostWatcher::traySelectionName(const QByteArray& display) {
    // [host]:display[.screen]
    int screen = 0;
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = colon < 0 ? -1 : display.indexOf('.', colon);
    if (dot >= 0) {
        bool ok = false;
        const int n = display.mid(dot + 1).toInt(&ok);
        if (ok && n >= 0) screen = n;
    }
    return QByteArrayLiteral("_NET_SYSTEM_TRAY_S") + QByteArray::number(screen);
}

} // namespace Platform
