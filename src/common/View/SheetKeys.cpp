/*
 * Finds the button a key should press by searching a sheet's descendants for one that is marked or
 * default, then asking pressableOn whether it belongs to the sheet and can be pressed. The mark is
 * a dynamic property on the button itself, so there is no list to keep in step.
 */
#include "common/View/SheetKeys.h"

#include "common/View/MaskView.h"
#include "Extensions/RefusingButton.h"

#include <QAbstractButton>
#include <QPushButton>

namespace {
const char* const kCancelButton = "tarvoSheetCancelButton";

bool pressableOn(const QWidget* sheet, const QAbstractButton* button) {
    if (!RefusingButton::takesPresses(button) || !button->isVisibleTo(sheet)) return false;
    for (const QWidget* w = button->parentWidget(); w; w = w->parentWidget()) {
        // The sheet is tested before the mask, so a sheet that is itself a MaskView still owns its
        // buttons.
        if (w == sheet) return true;
        if (qobject_cast<const MaskView*>(w)) return false;
    }
    return false;
}
}  // namespace

namespace SheetKeys {

void setCancelButton(QAbstractButton* button) {
    if (button) button->setProperty(kCancelButton, true);
}

bool isCancelButton(const QWidget* w) { return qobject_cast<const QAbstractButton*>(w) && w->property(kCancelButton).toBool(); }

QAbstractButton* cancelButton(const QWidget* sheet) {
    if (!sheet) return nullptr;
    for (QAbstractButton* button : sheet->findChildren<QAbstractButton*>()) {
        if (button->property(kCancelButton).toBool() && pressableOn(sheet, button)) return button;
    }
    return nullptr;
}

QPushButton* defaultButton(const QWidget* sheet) {
    if (!sheet) return nullptr;
    for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
        if (button->isDefault() && pressableOn(sheet, button)) return button;
    }
    return nullptr;
}

bool pressCancel(const QWidget* sheet) {
    QAbstractButton* button = cancelButton(sheet);
    if (!button) return false;
    // The click runs its slots at once and they may close the sheet, so nothing of it is touched
    // afterwards.
    button->click();
    return true;
}

}  // namespace SheetKeys
