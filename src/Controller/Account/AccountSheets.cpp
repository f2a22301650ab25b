#include "Controller/Account/AccountSheets.h"

#include "Extensions/ViewControllerPopup.h"
#include "Extensions/ViewPopup.h"
#include "common/View/MaskView.h"
#include "common/View/SheetKeys.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace {
QList<QPointer<QWidget>>& sheets() {
    static QList<QPointer<QWidget>> list;
    return list;
}

bool withinSheet(const QWidget* w, const QWidget* sheet) {
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (p == sheet) return true;
    }
    return false;
}

// Presented and not on its way out already; a sheet a picker stands in for is up, though hidden.
bool stillUp(const QWidget* sheet) {
    if (ViewControllerPopup::maskOf(sheet)) return true;
    if (const MaskView* mask = ViewPopup::container(sheet)) return !mask->property("tarvoHiding").toBool();
    return sheet->isWindow() && sheet->isVisible();
}

// Its own way out when it can be pressed now (the sheet then ends as a user's Cancel ends it),
// else taken down directly.
void close(QWidget* sheet) {
    if (!stillUp(sheet)) return;
    if (SheetKeys::pressCancel(sheet)) return;
    if (ViewControllerPopup::maskOf(sheet)) {
        ViewControllerPopup::dismissPopupViewController(sheet);
    } else if (ViewPopup::container(sheet)) {
        ViewPopup::hide(sheet);
    } else if (auto* dialog = qobject_cast<QDialog*>(sheet); dialog && dialog->isVisible()) {
        dialog->reject();
    }
}
} // namespace

void AccountSheets::add(QWidget* sheet) {
    if (!sheet || contains(sheet)) return;
    sheets().removeAll(QPointer<QWidget>());
    sheets().append(sheet);
}

bool AccountSheets::contains(const QWidget* sheet) {
    for (const QPointer<QWidget>& s : sheets()) {
        if (s && s == sheet) return true;
    }
    return false;
}

void AccountSheets::closeAll() {
    const QList<QPointer<QWidget>> open = sheets();
    sheets().clear();
    // A list or calendar open over one of them takes the keys until it closes: it goes first.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* popup = QApplication::activePopupWidget();
        const bool ours = popup && std::any_of(open.begin(), open.end(), [popup](const QPointer<QWidget>& s) {
                              return s && withinSheet(popup->parentWidget(), s);
                          });
        if (!ours) break;
        popup->close();
    }
    // The latest first: a question asked over a sheet goes before the sheet.
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (*it) close(*it);
    }
}
