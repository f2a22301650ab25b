#include "Extensions/ViewPopup.h"

#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"
#include "Extensions/TabOrder.h"
#include "Extensions/ViewAccessibility.h"
#include "Platform/Dispatch.h"
#include "common/View/MaskView.h"
#include "common/View/NoticeKeys.h"
#include "common/View/WindowButtons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

namespace {
const char* const kContainer = "tarvoPopupContainer";
const char* const kPreView = "tarvoPopupPreView";
const char* const kPreFocus = "tarvoPopupPreFocus";
const char* const kPreFocusByKeyboard = "tarvoPopupPreFocusByKeyboard";
const char* const kScrollFilterName = "tarvoPopupScrollInterceptor";
const char* const kReplacedBy = "tarvoPopupReplacedBy";
const char* const kPlacerName = "tarvoPopupPlacer";

// Swallows wheel events whose position lies outside the popup, anywhere in the application.
class ScrollInterceptor : public QObject {
public:
    ScrollInterceptor(QWidget* popup) : QObject(popup), m_popup(popup) {
        setObjectName(QLatin1String(kScrollFilterName));
        qApp->installEventFilter(this);
    }
    ~ScrollInterceptor() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !m_popup) return false;
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // While a view stands in the popup's place, scrolling over that view goes through.
        QWidget* shown = m_popup;
        const auto replacement = m_popup->property(kReplacedBy).value<QPointer<QWidget>>();
        if (m_popup->isHidden() && replacement && replacement->isVisible()) shown = replacement;
        const QPoint local = shown->mapFromGlobal(wheel->globalPosition().toPoint());
        return !shown->rect().contains(local);
    }

private:
    QPointer<QWidget> m_popup;
};

QSize popupSize(const QWidget* view, std::optional<QSize> size) {
    return size ? *size : view->size();
}

// Centres a view standing in another's place in their parent, as the mask's layout does with a
// popup: at once and again whenever the parent (the mask over the window) changes size.
class Placer : public QObject {
public:
    Placer(QWidget* view, QWidget* parent, QSize wanted) : QObject(view), m_view(view), m_parent(parent), m_wanted(wanted) {
        setObjectName(QLatin1String(kPlacerName));
        parent->installEventFilter(this);
        place();
    }
    ~Placer() override {
        if (m_parent) m_parent->removeEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_parent && event->type() == QEvent::Resize) place();
        return false;
    }

private:
    void place() {
        if (!m_view || !m_parent || m_view->parentWidget() != m_parent) return;
        const int height = std::max(m_wanted.height(), m_view->sizeHint().height());
        m_view->setGeometry((m_parent->width() - m_wanted.width()) / 2, (m_parent->height() - height) / 2, m_wanted.width(), height);
    }
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_parent;
    QSize m_wanted;
};

void animateOpacity(QWidget* view, qreal from, qreal to) {
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(from);
    view->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(ViewPopup::kFadeMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void stopAnimations(QObject* owner) {
    for (auto* animation : owner->findChildren<QPropertyAnimation*>()) animation->stop();
}

void animateDim(MaskView* mask, double toAlpha) {
    stopAnimations(mask);
    auto* animation = new QPropertyAnimation(mask, "dimColor", mask);
    animation->setDuration(ViewPopup::kFadeMs);
    animation->setStartValue(mask->dimColor());
    animation->setEndValue(NSColor::withAlpha(NSColor::_000000(), toAlpha));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void removeScrollInterceptor(QWidget* view) {
    if (auto* filter = view->findChild<QObject*>(QLatin1String(kScrollFilterName), Qt::FindDirectChildrenOnly))
        delete filter;
}
}

MaskView* ViewPopup::container(const QWidget* view) {
    return view ? qobject_cast<MaskView*>(view->property(kContainer).value<QObject*>()) : nullptr;
}

bool ViewPopup::isInterceptingScroll(const QWidget* view) {
    return view && view->findChild<QObject*>(QLatin1String(kScrollFilterName), Qt::FindDirectChildrenOnly);
}

void ViewPopup::show(QWidget* view, QWidget* host, std::optional<QSize> size, bool canClose) {
    if (!view || !host) return;
    ViewAccessibility::nameAsSheet(view);
    auto* mask = new MaskView(host->rect(), host);
    mask->setDimColor(NSColor::withAlpha(NSColor::_000000(), 0));
    auto* layout = new QGridLayout(mask);
    layout->setContentsMargins(0, 0, 0, 0);
    const QSize wanted = popupSize(view, size);
    view->setParent(mask);
    view->setFixedWidth(wanted.width());
    view->setMinimumHeight(wanted.height());
    layout->addWidget(view, 0, 0, Qt::AlignCenter);
    mask->raise();
    // Opened by itself, it is a notice: the keys on their way as it opens are not its.
    NoticeKeys::applyRule(view);
    mask->show();
    view->show();
    view->setProperty(kContainer, QVariant::fromValue<QObject*>(mask));

    // Held by the mask: a popup whose mask goes without hide() (its host destroyed) gives them back too.
    if (host->window()) WindowButtons::hold(host->window(), mask);
    removeScrollInterceptor(view);
    new ScrollInterceptor(view);

    if (canClose) {
        QPointer<QWidget> weakView(view);
        mask->clicked = [weakView](QPoint point) {
            // Clicks on the popup's own buttons reach them directly; a click inside the popup that
            // meets no button does nothing; only the dimmed area closes it.
            if (weakView && !weakView->geometry().contains(point)) ViewPopup::hide(weakView);
        };
    }
    animateDim(mask, 0.5);
    animateOpacity(view, 0, 1);
    QPointer<QWidget> weakView(view);
    QPointer<MaskView> weakMask(mask);
    Platform::Dispatch::main().after(std::chrono::milliseconds(kFadeMs), [weakView, weakMask] {
        if (!weakMask || !weakView || weakMask->property("tarvoHiding").toBool()) return;
        // The fade ends on the scheduler's clock; the drawing snaps to its end.
        stopAnimations(weakMask);
        weakMask->setDimColor(NSColor::withAlpha(NSColor::_000000(), 0.5));
        weakView->setGraphicsEffect(nullptr);
    });
}

void ViewPopup::hide(QWidget* view) {
    if (!view) return;
    MaskView* mask = container(view);
    // This popup's hold on the window's buttons goes; they come back when no other popup or sheet
    // holds them.
    if (mask) WindowButtons::release(mask);
    if (!mask || mask->property("tarvoHiding").toBool()) return;
    mask->setProperty("tarvoHiding", true);
    mask->clicked = nullptr;
    // The keyboard goes back at once, not when the fade ends.
    mask->releaseFocus();
    animateDim(mask, 0);
    animateOpacity(view, 1, 0);
    removeScrollInterceptor(view);
    QPointer<MaskView> weakMask(mask);
    Platform::Dispatch::main().after(std::chrono::milliseconds(kFadeMs), [weakMask] {
        if (!weakMask) return;
        weakMask->hide();
        weakMask->deleteLater();  // takes the popup with it
    });
}

void ViewPopup::replaceShow(QWidget* view, QWidget* replaceView, std::optional<QSize> size) {
    if (!view || !replaceView || !replaceView->parentWidget()) return;
    ViewAccessibility::nameAsSheet(view);
    QWidget* parent = replaceView->parentWidget();
    const QSize wanted = popupSize(view, size);
    view->setParent(parent);
    view->setFixedWidth(wanted.width());
    view->setMinimumHeight(wanted.height());
    delete view->findChild<QObject*>(QLatin1String(kPlacerName), Qt::FindDirectChildrenOnly);
    new Placer(view, parent, wanted);
    view->raise();
    view->show();
    // The control the keyboard was on (the one that opened the view), to go back to.
    QWidget* focus = replaceView->window()->focusWidget();
    const bool inside = focus && replaceView->isAncestorOf(focus);
    const bool byKeyboard = KeyboardFocusRing::lastMoveByKeyboard();
    view->setProperty(kPreFocus, QVariant::fromValue(QPointer<QWidget>(inside ? focus : nullptr)));
    view->setProperty(kPreFocusByKeyboard, byKeyboard);
    if (inside) {
        // Onto the view's first control in reading order, rather than wherever hiding sends it.
        const QList<QWidget*> stops = TabOrder::inReadingOrder(TabOrder::stopsIn(view, true));
        if (!stops.isEmpty()) stops.first()->setFocus(byKeyboard ? Qt::TabFocusReason : Qt::PopupFocusReason);
    }
    replaceView->hide();
    view->setProperty(kPreView, QVariant::fromValue<QObject*>(replaceView));
    replaceView->setProperty(kReplacedBy, QVariant::fromValue(QPointer<QWidget>(view)));
}

void ViewPopup::replaceBack(QWidget* view) {
    if (!view) return;
    if (auto* pre = qobject_cast<QWidget*>(view->property(kPreView).value<QObject*>())) {
        pre->show();
        const auto opener = view->property(kPreFocus).value<QPointer<QWidget>>();
        const bool hadKeyboard = view->window()->focusWidget() && view->isAncestorOf(view->window()->focusWidget());
        if (hadKeyboard && opener && pre->isAncestorOf(opener) && opener->isVisibleTo(pre) && opener->isEnabled()) {
            // Left by its way out, back on the control that opened it; done (a choice confirmed),
            // the keyboard lands nearest it where a second Return starts nothing.
            QWidget* to = MaskView::leftByWayOut(view) ? nullptr : TabOrder::landingFor(opener);
            (to ? to : opener.data())->setFocus(view->property(kPreFocusByKeyboard).toBool() ? Qt::TabFocusReason : Qt::PopupFocusReason);
        }
    }
    view->hide();
}

void ViewPopup::replaceHide(QWidget* view) {
    if (!view) return;
    replaceBack(view);
    view->setParent(nullptr);
    view->deleteLater();
}
