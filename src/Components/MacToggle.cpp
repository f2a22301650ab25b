/*
 * Paints and runs a switch whose state changes at once while its knob glides after it. Mouse,
 * Space and accessibility actions meet in click(), which applies the shared time guard and the
 * optional confirmation before calling setIsOn(). That starts animate(), whose delayed completion
 * calls the owner's callback if the user-interaction flag is still set. The knob has two sets of
 * values: m_knobLeft and m_knobWidth are targets, while the m_shown pair is what is painted.
 * Delayed work holds a weak pointer to m_alive, so it does nothing once the switch is gone.
 */
#include "Components/MacToggle.h"

#include "AppStyle/NSColor.h"
#include "Platform/Dispatch.h"
#include "Platform/Scheduler.h"
#include "Stability/Logger.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

// Assistive technologies see the switch as a check box: named by the label whose buddy it is (or
// by setAccessibleName), checked when on, with one action that acts as a click.
class MacToggleAccessible : public QAccessibleWidget {
public:
    explicit MacToggleAccessible(MacToggle* toggle) : QAccessibleWidget(toggle, QAccessible::CheckBox) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = toggle()->isOn();
        // MacToggle::isEnabled() hides QWidget's function of that name and reads the switch's own
        // flag, which the base class state knows nothing of.
        if (!toggle()->isEnabled()) s.disabled = true;
        return s;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& name) override {
        // The press action is accepted too, though only the toggle action is listed. Both go
        // through click(), so the guard and the confirmation apply here as well.
        if (name == toggleAction() || name == pressAction()) toggle()->click();
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        return name == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

private:
    MacToggle* toggle() const { return static_cast<MacToggle*>(widget()); }
};

namespace {
// Returning null for other classes lets Qt go on to its other accessibility factories.
QAccessibleInterface* macToggleAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("MacToggle") && object && object->isWidgetType()) {
        return new MacToggleAccessible(static_cast<MacToggle*>(object));
    }
    return nullptr;
}
}

// Empty until the first accepted click, so that one has nothing to wait for. The reference lets a
// caller clear or replace the time.
std::optional<std::chrono::milliseconds>& MacToggle::lastButtonPressTime() {
    static std::optional<std::chrono::milliseconds> time;
    return time;
}

MacToggle::MacToggle(double height, QWidget* parent) : QWidget(parent), m_height(height) {
    m_toggleColor = NSColor::_4A4A4A();
    m_backColor = NSColor::_4A4A4A();
    m_knobAnimation = new QVariantAnimation(this);
    m_knobAnimation->setDuration(kAnimationMs);
    // Left edge and width travel as the x and y of one point, so a single animation keeps them in
    // step.
    connect(m_knobAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const QPointF v = value.toPointF();
        m_shownKnobLeft = v.x();
        m_shownKnobWidth = v.y();
        update();
    });
    setFixedSize(sizeHint());
    // From the keyboard only, so a click leaves no ring behind. The ring is the application's own,
    // drawn outside the track on the page's dark ground: inside it, on the orange of a switch that
    // is on, a light line hardly shows.
    setFocusPolicy(Qt::TabFocus);
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(macToggleAccessible);
        return true;
    }();
    (void)factoryInstalled;
    m_knobLeft = m_outlineWidth;
    m_knobWidth = knobDiameter();
    m_shownKnobLeft = m_knobLeft;
    m_shownKnobWidth = m_knobWidth;
    layoutSwitch(false);
}

MacToggle::~MacToggle() { *m_alive = false; }

// The default height of 44 gives 94 x 44.
QSize MacToggle::sizeHint() const { return QSize(qRound(2 * m_height + 6), qRound(m_height)); }

double MacToggle::radius() const { return m_radius ? *m_radius : (m_height - 2 * m_outlineWidth) * 0.5; }

void MacToggle::setRadius(double radius) {
    m_radius = radius;
    layoutSwitch(false);
}

void MacToggle::setUserInteraction(bool on) {
    m_isUserInteraction = on;
    print(QStringLiteral("isUserInteraction: ") + (on ? QStringLiteral("true") : QStringLiteral("false")));
}

// Setting the value it already has does nothing: no event, no animation, no callback.
void MacToggle::setIsOn(bool on) {
    if (on == m_isOn) return;
    m_isOn = on;
    QAccessible::State changed;
    // In this event the bits name what changed, not the new value; assistive technologies read
    // that from state().
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    std::weak_ptr<bool> alive = m_alive;
    animate([this, alive] {
        if (alive.expired()) return;
        if (m_isUserInteraction) {
            // Cleared before the callback, so a setIsOn() made inside the callback counts as a
            // change by code and is not reported in turn.
            setUserInteraction(false);
            if (callback) callback(m_isOn);
        }
    });
}

void MacToggle::setHasToggleBorder(bool on) {
    m_hasToggleBorder = on;
    m_knobBorderWidth = m_hasToggleBorder ? m_toggleBorderWidth : 0;
    update();
}

void MacToggle::setToggleBorderWidth(double width) {
    m_toggleBorderWidth = width;
    m_knobBorderWidth = m_hasToggleBorder ? m_toggleBorderWidth : 0;
    update();
}

// The knob's size and both rest positions depend on this width, so the knob is placed anew without
// animation. With height 44 and width 2 the diameter is 40, the off position 2 and the on position
// 94 - 40 - 2 = 52.
void MacToggle::setOutlineWidth(double width) {
    m_outlineWidth = width;
    m_trackBorderWidth = width;
    layoutSwitch(true);
}

void MacToggle::setOutlineColor(const QColor& c) {
    m_outlineColor = c;
    // While on, the track border has the fill colour; the new outline colour then appears at the
    // next change to off.
    if (!m_isOn) m_trackBorderColor = c;
    update();
}

void MacToggle::setFillColor(const QColor& c) {
    m_fillColor = c;
    if (m_isOn) m_trackBorderColor = c;
    update();
}

void MacToggle::setToggleColor(const QColor& c) {
    m_toggleColor = c;
    m_knobColor = c;
    update();
}

void MacToggle::setBackColor(const QColor& c) {
    m_backColor = c;
    update();
}

// QWidget's own enabled flag is left alone, so mouse and key events still arrive and each handler
// has to test m_isEnabled itself.
void MacToggle::setIsEnabled(bool on) {
    if (m_isEnabled != on) {
        m_isEnabled = on;
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

// Passing true also stops a running animation and puts the knob at rest for the current state;
// false refreshes the track only.
void MacToggle::layoutSwitch(bool resettingLayout) {
    if (resettingLayout) {
        m_knobLeft = m_isOn ? onPos() : m_outlineWidth;
        m_knobWidth = knobDiameter();
        m_knobAnimation->stop();
        m_shownKnobLeft = m_knobLeft;
        m_shownKnobWidth = m_knobWidth;
    }
    m_trackBorderWidth = m_isOn ? m_height * 0.5 : m_outlineWidth;
    m_trackBorderColor = m_isOn ? m_fillColor : m_outlineColor;
    update();
}

void MacToggle::animateKnob(double left, double width) {
    m_knobLeft = left;
    m_knobWidth = width;
    m_knobAnimation->stop();
    // Starts from what is on screen, not from the old target, so a change of direction halfway
    // does not make the knob jump.
    m_knobAnimation->setStartValue(QPointF(m_shownKnobLeft, m_shownKnobWidth));
    m_knobAnimation->setEndValue(QPointF(left, width));
    m_knobAnimation->start();
}

// The track takes its new border and colour immediately; only the knob is animated. Each call
// queues its own completion, which a later call does not cancel.
void MacToggle::animate(std::function<void()> completion) {
    m_trackBorderWidth = m_isOn ? m_height * 0.5 : m_outlineWidth;
    m_trackBorderColor = m_isOn ? m_fillColor : m_outlineColor;
    animateKnob(m_isOn ? onPos() : m_outlineWidth, knobDiameter());
    std::weak_ptr<bool> alive = m_alive;
    Platform::Dispatch::main().after(std::chrono::milliseconds(kAnimationMs), [this, alive, completion] {
        if (alive.expired()) return;
        // The scheduler's clock decides when the change is over; the drawing snaps to it.
        if (m_knobAnimation->endValue().toPointF() == QPointF(m_knobLeft, m_knobWidth)) {
            // The targets are the newest ones, so if the knob was pressed meanwhile it lands
            // stretched and not at rest.
            m_knobAnimation->stop();
            m_shownKnobLeft = m_knobLeft;
            m_shownKnobWidth = m_knobWidth;
            update();
        }
        if (completion) completion();
    });
}

void MacToggle::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!m_isEnabled) return;
    const double d = knobDiameter();
    const double stretch = d * 0.25;
    // The edge facing the track's end stays put. With height 44 and no outline the stretch is 11:
    // an on knob goes from 50..94 to 39..94, an off knob from 0..44 to 0..55.
    animateKnob(m_isOn ? onPos() - stretch : m_knobLeft, d + stretch);
}

void MacToggle::returnKnobToRest() {
    // Undoes a press stretch when the release changes nothing.
    const double rest = m_isOn ? onPos() : m_outlineWidth;
    // Compares targets, so a knob already resting or on its way there is not animated again.
    if (m_knobLeft != rest || m_knobWidth != knobDiameter()) animateKnob(rest, knobDiameter());
}

void MacToggle::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!m_isEnabled) return;
    // A press dragged off the switch and released elsewhere is no click.
    if (!rect().contains(event->position().toPoint())) {
        returnKnobToRest();
        return;
    }
    click();
}

void MacToggle::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is passed on, so holding Space down toggles once.
    if (event->key() != Qt::Key_Space || event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (m_isEnabled) click();
}

void MacToggle::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void MacToggle::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void MacToggle::click() {
    if (!m_isEnabled) return;
    // The guard runs on the monotonic clock, so a clock set back cannot lock the switches.
    const std::chrono::milliseconds now = Platform::Scheduler::instance().now();
    auto& last = lastButtonPressTime();
    // A gap of 499 ms is refused and one of 500 ms accepted. Refused clicks do not renew the time,
    // so repeated clicking cannot prolong the wait.
    if (last && now - *last < std::chrono::milliseconds(kGuardMs)) {
        print(QStringLiteral("Button pressed too quickly. Please wait."));
        returnKnobToRest();
        return;
    }
    last = now;
    // Must be set before setIsOn(), whose completion reads it to decide whether to call the owner.
    setUserInteraction(true);
    if (!isNeedForSure) {
        setIsOn(!m_isOn);
        return;
    }
    print(QStringLiteral("switch需要确认"));
    // With nobody to ask, the click counts as declined.
    if (!needForSureBlock) {
        setUserInteraction(false);
        layoutSwitch(true);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    // The answer may come later, even after the switch is gone, hence the weak pointer. Until then
    // a knob stretched by the mouse stays stretched; either answer puts it back to its normal
    // width.
    needForSureBlock([this, alive](bool sure) {
        print(QStringLiteral("switch确认结果：") + (sure ? QStringLiteral("true") : QStringLiteral("false")));
        if (alive.expired()) return;
        if (sure) {
            setIsOn(!m_isOn);
        } else {
            // Declined: no change comes from this click, so a later change by code is not reported.
            setUserInteraction(false);
            layoutSwitch(true);  // and the pressed knob returns to its place
        }
    });
}

void MacToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_isEnabled) painter.setOpacity(0.5);
    const double w = 2 * m_height + 6;
    const double h = m_height;
    const double r = trackCornerRadius();
    // Track: background, then its border drawn inward (a border half the height fills it).
    QPainterPath track;
    track.addRoundedRect(QRectF(0, 0, w, h), r, r);
    painter.fillPath(track, m_backColor);
    if (m_trackBorderWidth > 0) {
        // At half the height the inner shape has no height left, so nothing is cut out and the
        // border colour covers the whole track: for height 44 the inset is 22 and 44 - 2 * 22 = 0.
        const double bw = std::min(m_trackBorderWidth, h * 0.5);
        QPainterPath inner;
        inner.addRoundedRect(QRectF(bw, bw, w - 2 * bw, h - 2 * bw), std::max(0.0, r - bw), std::max(0.0, r - bw));
        painter.fillPath(track.subtracted(inner), m_trackBorderColor);
    }
    // Knob with its shadow (black at 0.4, two points down).
    const double d = knobDiameter();
    const QRectF knob(m_shownKnobLeft, (h - d) / 2, m_shownKnobWidth, d);
    const double kr = std::min(knobCornerRadius(), d * 0.5);
    QPainterPath knobPath;
    knobPath.addRoundedRect(knob, kr, kr);
    // Two translucent layers, grown by 1 and then 0.5 on each side, overlap into a softened edge.
    for (int i = 2; i >= 1; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(knob.translated(0, 2).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5), kr + i * 0.5, kr + i * 0.5);
        painter.fillPath(shadow, QColor(0, 0, 0, 40));
    }
    painter.fillPath(knobPath, m_knobColor);
    if (m_knobBorderWidth > 0) {
        painter.setPen(QPen(Qt::white, m_knobBorderWidth));
        // A pen is centred on its outline, so moving in by half its width keeps the border within
        // the knob.
        const double half = m_knobBorderWidth / 2;
        painter.drawRoundedRect(knob.adjusted(half, half, -half, -half), std::max(0.0, kr - half), std::max(0.0, kr - half));
    }
}
