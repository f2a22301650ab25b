#pragma once
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

class QWidget;
class HeadsetDeleteDeviceTipView;
class PopoverTipView;

// The transient popovers of the pairing cards and rows: a Qt::Popup beside the control that asked,
// closed by a click elsewhere, always whole inside the window, and inside the holder the control lies
// in where one is marked (a card: its popovers keep its side margins, clear of the page's scroll
// bar). None is shown for a control outside a window ("Error: The view is not in a window." is
// logged instead).
struct PairingPopover {
    enum class Edge { minY, maxY }; // below the anchor, above it

    // The confirmation panel (Cancel, Confirm). `text` replaces its question when given. Confirm
    // closes the popover, then runs `confirmAction`; Cancel only closes it. `at` (in the anchor)
    // narrows the anchor to a part it draws (a list's button); empty: the whole anchor. `subject`
    // names what the question is about for assistive technologies (the question and its Confirm
    // are described by it); the visible text stays the question.
    static QWidget* showConfirm(QWidget* anchor, const std::optional<QString>& text, Edge edge,
                                std::function<void()> confirmAction, const QRect& at = {}, const QString& subject = {});
    // A plain 300 x 50 tip below the anchor; the caller may close it.
    static QWidget* showTip(QWidget* anchor, const QString& text);
    // The same tip for as long as the pointer rests on the anchor: it takes neither the pointer nor
    // the keyboard, so the anchor keeps its hover and the caller closes the tip when the pointer
    // leaves. (A popup would take the pointer, and the anchor would be told at once that it left.)
    static QWidget* showHoverTip(QWidget* anchor, const QString& text);

    // Where a popover of `popup`'s size opens for an anchor (both in screen coordinates): 4 points off
    // the edge asked for, centred on the anchor, inside `window`.
    static QPoint placement(const QRect& anchor, QSize popup, Edge edge, const QRect& window);
    static constexpr int kGap = 4;
    // The popovers of controls inside `holder` open between its left and right edges less `margins`'
    // left and right (from top to bottom the window is theirs); a tip wraps its text to fit.
    static void keepWithin(QWidget* holder, QMargins margins);
    // Where the popovers of `anchor` may lie, in screen coordinates: its window, narrowed to the
    // nearest holder marked round it.
    static QRect area(const QWidget* anchor);
    static constexpr int kTipWidth = 300;

    static HeadsetDeleteDeviceTipView* confirmView(QWidget* popover);
    static PopoverTipView* tipView(QWidget* popover);
};
