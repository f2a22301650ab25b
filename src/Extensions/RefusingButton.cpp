#include "Extensions/RefusingButton.h"

#include "Extensions/ViewAccessibility.h"
#include "common/View/NoticeKeys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>

namespace {
const char* const kRefusing = "refusesPresses";
// The gate's name: a button may hold other helpers of its own, and the gate is no class Qt can tell.
const char* const kGate = "refusingButtonGate";

// The keys that press a button.
bool pressesAButton(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool holdsKeyboard(const QAbstractButton* button) { return button->window()->focusWidget() == button; }

// Keeps the presses off a refusing button the keyboard is on, and disables it once the keyboard
// has left it.
class Gate : public QObject {
public:
    explicit Gate(QAbstractButton* button) : QObject(button) {
        setObjectName(QString::fromLatin1(kGate));
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Not a button any more while it is being destroyed.
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !RefusingButton::isRefusing(button)) return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Shortcut:
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Taken, so no default button round it acts on the key instead.
            if (!pressesAButton(static_cast<QKeyEvent*>(event)->key())) return false;
            event->accept();
            return true;
        case QEvent::FocusOut:
            // Nothing changes while the window is moving its keyboard: disabled once that is done,
            // unless the keyboard came back meanwhile (its window only went to the back).
            QMetaObject::invokeMethod(this, [pointer = QPointer<QAbstractButton>(button)] {
                if (pointer && RefusingButton::isRefusing(pointer) && !holdsKeyboard(pointer)) pointer->setEnabled(false);
            }, Qt::QueuedConnection);
            return false;
        default:
            return false;
        }
    }
};
}  // namespace

namespace RefusingButton {

void setRefusing(QAbstractButton* button, bool refusing) {
    if (!button) return;
    const bool was = isRefusing(button);
    if (refusing && !was && !button->findChild<QObject*>(QString::fromLatin1(kGate), Qt::FindDirectChildrenOnly)) new Gate(button);
    button->setProperty(kRefusing, refusing);
    if (refusing && button->isDown()) button->setDown(false);
    // Disabled under the keyboard, it would hand the keyboard on along the window's Tab order.
    button->setEnabled(!refusing || holdsKeyboard(button));
    if (refusing || was) ViewAccessibility::setUnavailable(button, refusing);
    // Back from waiting: the keys pressed meanwhile (a stall's Returns) were not meant for it.
    if (was && !refusing) NoticeKeys::cameBack(button);
}

bool isRefusing(const QAbstractButton* button) { return button && button->property(kRefusing).toBool(); }

bool takesPresses(const QAbstractButton* button) { return button && button->isEnabled() && !isRefusing(button); }

bool startWaiting(QAbstractButton* button) {
    if (isRefusing(button)) return false;
    setRefusing(button, true);
    return true;
}

}  // namespace RefusingButton
