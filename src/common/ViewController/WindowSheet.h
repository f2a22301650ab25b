#pragma once

class QDialog;
class QWidget;

// The one kind of sheet every alert and dialog of a window uses: a frameless, window-modal dialog
// on the presenter's window, centred at the window's top and kept there while the window moves or
// changes size, and whenever the desktop moves the sheet elsewhere (a desktop that puts it straight
// back on the spot it chose keeps it there). The sheet has no close button of its own; every way
// out of it (its buttons, Escape, closing its window) ends in the dialog's done(), so its owner
// handles one path. Return presses its default button; Escape its way-out button (SheetKeys) when
// it has one. When it ends, the window's keyboard goes back to the control it was on as the sheet
// came up if the sheet was left by its way out (Escape, its Cancel, close or back, its window
// closed); ended by what it did or on its own, it lands nearest that control where Return and Space
// start nothing (TabOrder::landingFor). A sheet that comes up by itself, not in answer to a press,
// is a notice (NoticeKeys): the keys of a burst already on their way are not its.
namespace WindowSheet {
// Posted on the main thread as a presented sheet comes up on its window and when it ends (hidden
// by the application or destroyed), with the window as object (a QPointer<QWidget>). The window
// system hiding the sheet with its window (a minimise) and showing it again ends nothing: the sheet
// stays presented, window-modal, and comes back over the window where it is then.
inline constexpr char kWillBeginSheet[] = "NSWindowWillBeginSheetNotification";
inline constexpr char kDidEndSheet[] = "NSWindowDidEndSheetNotification";

// False when there is no presenter (nothing is shown then).
bool present(QDialog* sheet, QWidget* presenter);
// The presented sheets up now, in every window.
int shownCount();
// Puts a presented sheet back at the top centre of its window, inside it.
void place(QDialog* sheet);
// The sheet's work is done (an update finished): however it is closed now, its way out (an "OK"
// that was its Cancel) or Escape included, it ends by what it did, and the keyboard lands where
// Return and Space start nothing.
void markWorkDone(QDialog* sheet);
}
