#include "Controller/Pairing/PairingPopover.h"

#include "AppStyle/KeyboardFocusRing.h"
#include "Components/PopoverTipView.h"
#include "Controller/Pairing/Alert/HeadsetDeleteDeviceTipView.h"
#include "Extensions/ViewAccessibility.h"
#include "Stability/Logger.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace {
const char* const kAreaMargins = "pairingPopoverMargins";

bool inWindow(QWidget* anchor) {
    if (anchor && anchor->window() && anchor->window()->isVisible() && anchor->isVisible()) return true;
    Logger::info(QStringLiteral("Error: The view is not in a window."));
    return false;
}

QWidget* makePopup(QWidget* anchor, QWidget* content, Qt::WindowFlags kind = Qt::Popup) {
    auto* popup = new QWidget(anchor->window(), kind | Qt::FramelessWindowHint);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("PairingPopover"));
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(popup);
    layout->addWidget(content);
    popup->resize(content->size());
    return popup;
}

void place(QWidget* popup, QWidget* anchor, PairingPopover::Edge edge, const QRect& at = {}) {
    const QRect part = at.isEmpty() ? anchor->rect() : at;
    popup->move(PairingPopover::placement(QRect(anchor->mapToGlobal(part.topLeft()), part.size()), popup->size(), edge,
                                          PairingPopover::area(anchor)));
    popup->show();
}
} // namespace

QWidget* PairingPopover::showConfirm(QWidget* anchor, const std::optional<QString>& text, Edge edge,
                                     std::function<void()> confirmAction, const QRect& at, const QString& subject) {
    if (!inWindow(anchor)) return nullptr;
    auto* tip = new HeadsetDeleteDeviceTipView();
    if (text) tip->titleLab()->setText(*text);
    tip->setSubject(subject);
    QWidget* popup = makePopup(anchor, tip);
    QPointer<QWidget> weakPopup = popup;
    tip->cancelAction = [weakPopup] {
        if (weakPopup) weakPopup->close();
    };
    tip->deleteAction = [weakPopup, confirmAction = std::move(confirmAction)] {
        if (weakPopup) weakPopup->close();
        if (confirmAction) confirmAction();
    };
    // A window of the application for a screen reader, named by its question. The keyboard goes to
    // Cancel, Tab on to Confirm; Escape closes it and the keyboard is back on the control that asked.
    ViewAccessibility::setPopupWindow(popup, tip->titleLab());
    const bool byKeyboard = anchor->hasFocus() && KeyboardFocusRing::lastMoveByKeyboard();
    place(popup, anchor, edge, at);
    tip->cancelButton()->setFocus(byKeyboard ? Qt::TabFocusReason : Qt::PopupFocusReason);
    return popup;
}

namespace {
QWidget* tipPopup(QWidget* anchor, const QString& text, Qt::WindowFlags kind) {
    // The tip measures its text against its width less 20 and then takes the text's width plus 30:
    // narrower where its area is, so that it ends up no wider than the area.
    const int width = std::clamp(PairingPopover::area(anchor).width() - 10, 40, PairingPopover::kTipWidth);
    auto* tip = new PopoverTipView(QRect(0, 0, width, 50));
    tip->setText(text);
    tip->resize(width, std::max(50, tip->height()));
    return makePopup(anchor, tip, kind);
}
} // namespace

QWidget* PairingPopover::showTip(QWidget* anchor, const QString& text) {
    if (!inWindow(anchor)) return nullptr;
    QWidget* popup = tipPopup(anchor, text, Qt::Popup);
    place(popup, anchor, Edge::minY);
    return popup;
}

QWidget* PairingPopover::showHoverTip(QWidget* anchor, const QString& text) {
    if (!inWindow(anchor)) return nullptr;
    QWidget* popup = tipPopup(anchor, text, Qt::ToolTip | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    popup->setAttribute(Qt::WA_ShowWithoutActivating);
    popup->setAttribute(Qt::WA_TransparentForMouseEvents);
    place(popup, anchor, Edge::minY);
    return popup;
}

QPoint PairingPopover::placement(const QRect& anchor, QSize popup, Edge edge, const QRect& window) {
    const int below = anchor.bottom() + 1 + kGap;
    const int above = anchor.top() - kGap - popup.height();
    // On the side asked for, else on the other side when only that one has room in the window.
    int y = edge == Edge::minY ? below : above;
    if (edge == Edge::minY && below + popup.height() > window.bottom() + 1 && above >= window.top()) y = above;
    if (edge == Edge::maxY && above < window.top() && below + popup.height() <= window.bottom() + 1) y = below;
    // Centred on the anchor, moved sideways (and, where neither side has room, up or down) as far as
    // it takes to stay whole inside the window.
    const int x = anchor.left() + anchor.width() / 2 - popup.width() / 2;
    auto within = [](int at, int length, int low, int high) { return std::clamp(at, low, std::max(low, high + 1 - length)); };
    return {within(x, popup.width(), window.left(), window.right()), within(y, popup.height(), window.top(), window.bottom())};
}

void PairingPopover::keepWithin(QWidget* holder, QMargins margins) {
    if (holder) holder->setProperty(kAreaMargins, QVariant::fromValue(margins));
}

QRect PairingPopover::area(const QWidget* anchor) {
    if (!anchor) return {};
    const QWidget* window = anchor->window();
    QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    for (const QWidget* w = anchor; w && !w->isWindow(); w = w->parentWidget()) {
        const QVariant marked = w->property(kAreaMargins);
        if (!marked.isValid()) continue;
        const QMargins margins = marked.value<QMargins>();
        const QRect holder(w->mapToGlobal(QPoint(0, 0)), w->size());
        area.setLeft(std::max(area.left(), holder.left() + margins.left()));
        area.setRight(std::min(area.right(), holder.right() - margins.right()));
        break;
    }
    return area;
}

HeadsetDeleteDeviceTipView* PairingPopover::confirmView(QWidget* popover) {
    return popover ? popover->findChild<HeadsetDeleteDeviceTipView*>() : nullptr;
}

PopoverTipView* PairingPopover::tipView(QWidget* popover) {
    return popover ? popover->findChild<PopoverTipView*>() : nullptr;
}
