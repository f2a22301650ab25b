#pragma once
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>

class QDBusServiceWatcher;

namespace Platform {

// Tells when a tray may have come up on the desktop, from what the desktop itself announces:
// a StatusNotifier watcher taking its name on the session bus or a tray host registering with it,
// and, on X11, a tray taking the screen's tray selection (the MANAGER message it sends to the root
// window). Nothing is polled: while nothing of the kind happens it costs no wake-ups. Whether the
// new tray can show the application's item is for the caller to ask. Main thread.
class TrayHostWatcher : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TrayHostWatcher(QObject* parent = nullptr);
    ~TrayHostWatcher() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Whether `event`, an X event as xcb delivers it, is the MANAGER message announcing a new owner
    // of the selection `selectionAtom`.
    static bool isTrayManagerMessage(const void* event, quint32 managerAtom, quint32 selectionAtom);
    // The tray selection of the X screen that `display` (a DISPLAY value) opens on by default:
    // "_NET_SYSTEM_TRAY_S" and the screen's number.
    static QByteArray traySelectionName(const QByteArray& display);

    // The name a StatusNotifier watcher takes on the session bus.
    static const char* const kStatusNotifierWatcher;

signals:
    // Emitted once per announcement, from the event loop (never from inside the X event's own
    // handling).
    void trayMayHaveAppeared();

private slots:
    void announce();

private:
    void watchSessionBus();
    void watchXTraySelection();

    QDBusServiceWatcher* m_busWatcher = nullptr;
    bool m_filtering = false;
    quint32 m_managerAtom = 0;
    quint32 m_selectionAtom = 0;
};

} // namespace Platform
