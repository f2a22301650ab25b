#pragma once

class QAbstractButton;
class QPushButton;
class QWidget;

// The two keys every sheet and popup answers when no control of it takes them: Return presses its
// default button (a QPushButton marked default) and Escape its way out (the button marked here).
namespace SheetKeys {
// Marks the button Escape presses: the sheet's Cancel, close, back or OK when it has no other.
void setCancelButton(QAbstractButton* button);
// Whether `w` is a button marked so.
bool isCancelButton(const QWidget* w);
// The marked buttons of `sheet` that can be pressed now (shown and enabled); controls on a
// mask inside the sheet belong to that mask's popup, not to the sheet.
QAbstractButton* cancelButton(const QWidget* sheet);
QPushButton* defaultButton(const QWidget* sheet);
// Presses the way out; false when the sheet has none that can be pressed now.
bool pressCancel(const QWidget* sheet);
}
