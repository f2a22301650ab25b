#pragma once
// How far down a scrolled document the user finds something: the foot of the lowest text or control
// (label, button, switch, chooser) shown in it, in the document's coordinates.
#include "Components/MacToggle.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <algorithm>

namespace ShownExtent {

inline int lowestShown(QWidget* document) {
    int lowest = 0;
    for (QWidget* w : document->findChildren<QWidget*>()) {
        const bool shows = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<MacToggle*>(w) ||
                           qobject_cast<QComboBox*>(w);
        if (shows && w->isVisibleTo(document)) lowest = std::max(lowest, w->mapTo(document, QPoint(0, w->height())).y());
    }
    return lowest;
}

}  // namespace ShownExtent
