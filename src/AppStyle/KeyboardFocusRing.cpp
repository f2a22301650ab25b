#include "AppStyle/KeyboardFocusRing.h"

#include "AppStyle/ButtonLook.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

namespace {

const char* const kOwnRing = "drawsOwnFocusRing";
constexpr int kMargin = 3;

// The focus leaving with its window for the background, or for a popup over it, comes back to the
// same control with the window.
bool passing(Qt::FocusReason reason) { return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason; }

class RingView : public QWidget {
public:
    explicit RingView(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("keyboardFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ButtonLook::focusRing(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
};

class Tracker : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A scroll area is no Tab stop: it would be a stop with nothing to show and nothing to act
        // on; the controls in it are stops of their own and Tab scrolls each into view.
        if (event->type() == QEvent::Polish) {
            if (auto* area = qobject_cast<QScrollArea*>(watched)) area->setFocusPolicy(Qt::NoFocus);
        }
        if (watched == m_control || m_between.contains(watched)) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show: place(); break;
            case QEvent::Hide:
                if (watched == m_control) release();
                else place();
                break;
            case QEvent::FocusOut:
                // Passing away, the control keeps its ring for when the focus comes back, also when
                // the window it went to moves the ring to a control of its own meanwhile.
                if (watched == m_control && passing(static_cast<QFocusEvent*>(event)->reason())) {
                    m_parked.removeIf([](const auto& entry) { return entry.value().isNull(); });
                    m_parked.insert(m_control->window(), m_control);
                    if (m_ring) m_ring->hide();
                } else if (watched == m_control) {
                    release();
                }
                break;
            default: break;
            }
        }
        // Tab in a window with a single stop leaves the focus where it is: the key was still used to
        // reach that control, so it shows its ring as if the focus had moved to it. A control handed
        // the keyboard without a ring (as a window shows) thus shows where the keyboard is at the
        // first Tab or Backtab, also when it is the only stop.
        switch (event->type()) {
        case QEvent::KeyPress: m_pressByKeys = true; break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: m_pressByKeys = false; break;
        default: break;
        }
        if (event->type() == QEvent::KeyPress && watched->isWidgetType() && isTab(event)) m_tabbedFrom = QApplication::focusWidget();
        if (event->type() == QEvent::KeyRelease && watched->isWidgetType() && isTab(event)) {
            QWidget* focus = QApplication::focusWidget();
            const bool stayed = focus == m_tabbedFrom;
            m_tabbedFrom = nullptr;
            if (stayed && focus == watched && focus != control()) {
                const bool back = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backtab ||
                                  (static_cast<QKeyEvent*>(event)->modifiers() & Qt::ShiftModifier);
                reachedByKeys(focus, back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            }
        }
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            const bool keyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                  reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason;
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow()) return false;
            if (!passing(reason)) {
                m_byKeyboard = keyboard;
                m_parked.remove(widget->window());
            }
            if (keyboard && widget->parentWidget() && !widget->property(kOwnRing).toBool()) follow(widget);
            else if (widget == m_control && passing(reason)) place();
            else if (passing(reason) && m_parked.value(widget->window()) == widget) follow(widget);
            else if (widget != m_control && !passing(reason)) release();
        }
        return false;
    }

    // The ring still to be brought to the control's holder counts as drawn round it already.
    QWidget* control() const {
        if (m_rehosting) return m_control && m_control->isVisible() && m_control->hasFocus() ? m_control.data() : nullptr;
        return m_ring && m_ring->isVisible() ? m_control.data() : nullptr;
    }
    bool lastMoveByKeyboard() const { return m_byKeyboard; }
    // The keys brought `control` the keyboard without moving it (it had it already): its ring shows.
    void reachedByKeys(QWidget* control, Qt::FocusReason reason) {
        if (!control->hasFocus() || control->isWindow() || !control->parentWidget()) return;
        m_byKeyboard = true;
        m_parked.remove(control->window());
        if (control->property(kOwnRing).toBool()) {
            // It draws its ring itself, from how the focus reached it: it is told the keys did.
            QFocusEvent reached(QEvent::FocusIn, reason);
            QCoreApplication::sendEvent(control, &reached);
        } else if (control != m_control) {
            follow(control);
        }
    }
    bool lastPressByKeys() const { return m_pressByKeys; }

private:
    static bool isTab(const QEvent* event) {
        const int key = static_cast<const QKeyEvent*>(event)->key();
        return key == Qt::Key_Tab || key == Qt::Key_Backtab;
    }

    // Where the ring is drawn: the control's parent, or an ancestor above it while the ring would
    // lie outside it (a control that fills a holder of its own size would have its ring cut off
    // whole). Never past a scroll area's viewport: what scrolls out of view is cut with its ring.
    static QWidget* hostFor(const QWidget* control) {
        QWidget* host = control->parentWidget();
        QRect ring = control->geometry().adjusted(-kMargin, -kMargin, kMargin, kMargin);
        while (!host->isWindow() && !host->rect().contains(ring)) {
            QWidget* up = host->parentWidget();
            auto* area = qobject_cast<QAbstractScrollArea*>(up);
            if (!up || (area && area->viewport() == host)) break;
            ring.translate(host->pos());
            host = up;
        }
        return host;
    }

    void follow(QWidget* control) {
        release();
        m_control = control;
        control->installEventFilter(this);
        // On the host it scrolls and moves with the control and is clipped where it is; the
        // holders between them are watched for moves too.
        QWidget* host = hostFor(control);
        for (QWidget* w = control->parentWidget(); w && w != host; w = w->parentWidget()) {
            w->installEventFilter(this);
            m_between << w;
        }
        if (m_ring && m_ring->parentWidget() == host) {
            place();
            return;
        }
        // The ring is made, or moved to its new holder, from the event loop: this runs inside the
        // window's focus and hide handling, while it walks the widgets the ring may lie among.
        if (m_ring) m_ring->hide();
        if (m_rehosting) return;
        m_rehosting = true;
        QMetaObject::invokeMethod(this, [this] { rehost(); }, Qt::QueuedConnection);
    }

    void rehost() {
        m_rehosting = false;
        // Gone, or taken out of its window meanwhile: no holder to draw the ring in.
        if (!m_control || !m_control->parentWidget()) return;
        QWidget* host = hostFor(m_control);
        // A holder destroyed took its ring with it: a new one is made.
        if (!m_ring) m_ring = new RingView(host);
        else if (m_ring->parentWidget() != host) m_ring->setParent(host);
        place();
    }

    void place() {
        if (!m_control || !m_ring || m_rehosting) return;
        if (!m_control->isVisible() || !m_control->hasFocus() || !m_ring->parentWidget()->isAncestorOf(m_control)) {
            m_ring->hide();
            return;
        }
        const QRect at(m_control->mapTo(m_ring->parentWidget(), QPoint(0, 0)), m_control->size());
        m_ring->setGeometry(at.adjusted(-kMargin, -kMargin, kMargin, kMargin));
        m_ring->show();
        // Over the control's neighbours; the holder's children are reordered only when it is not.
        const QObjectList& siblings = m_ring->parentWidget()->children();
        if (siblings.isEmpty() || siblings.last() != m_ring) m_ring->raise();
    }

    void release() {
        if (m_control) m_control->removeEventFilter(this);
        for (const QPointer<QWidget>& w : std::as_const(m_between)) {
            if (w) w->removeEventFilter(this);
        }
        m_between.clear();
        m_control = nullptr;
        if (m_ring) m_ring->hide();
    }

    QPointer<QWidget> m_control;
    QList<QPointer<QWidget>> m_between;
    QPointer<RingView> m_ring;
    // The ring is to be brought to the control's holder from the event loop.
    bool m_rehosting = false;
    // Per window, the control that had the ring when the focus left with its window.
    QHash<QWidget*, QPointer<QWidget>> m_parked;
    bool m_byKeyboard = false;
    bool m_pressByKeys = false;
    // The control the keyboard was on when Tab or Backtab went down.
    QPointer<QWidget> m_tabbedFrom;
};

Tracker*& tracker() {
    static Tracker* instance = nullptr;
    return instance;
}

}  // namespace

void KeyboardFocusRing::install() {
    if (tracker() || !qApp) return;
    tracker() = new Tracker;
    tracker()->setParent(qApp);
    qApp->installEventFilter(tracker());
}

void KeyboardFocusRing::markDrawsOwnRing(QWidget* control) {
    if (control) control->setProperty(kOwnRing, true);
}

QWidget* KeyboardFocusRing::ringedControl() { return tracker() ? tracker()->control() : nullptr; }

bool KeyboardFocusRing::lastMoveByKeyboard() { return tracker() && tracker()->lastMoveByKeyboard(); }

bool KeyboardFocusRing::lastPressByKeys() { return tracker() && tracker()->lastPressByKeys(); }

void KeyboardFocusRing::showAround(QWidget* control) {
    if (tracker() && control) tracker()->reachedByKeys(control, Qt::TabFocusReason);
}
