#pragma once
#include <QAccessible>
#include <QString>
#include <optional>

class QComboBox;
class QLabel;
class QWidget;

// What assistive technologies are told about a control whose class says too little: the role it
// plays (a sidebar row is a list item, a switcher's half a page tab, a picture button a radio
// button), its selected, checked or expanded state, a progress value, and the title a sheet is
// named by. All of it is kept on the widget and read whenever a screen reader asks, so it follows
// the control's state and the application's language without being pushed again.
//
// A role is given right after the control is made: the accessible interface of an object is made
// once, the first time anybody asks for it.
namespace ViewAccessibility {
void setRole(QWidget* view, QAccessible::Role role);
// Has `alert` (a line given the AlertMessage role: an error under a form, a passing tip) spoken as
// it now reads, wherever the keyboard is: an alert appearing is spoken; one that was already shown
// (`shownBefore`) with a new text is announced again as appearing anew. Nothing is said while it is
// not on screen.
void announceAlert(QWidget* alert, bool shownBefore);
// Shows `alert` (a prompt over a field, a line under a form) and has it spoken as it reads, also
// when it was shown already: a press that met the same refusal again hears it again.
void showAlert(QWidget* alert);
// An error line of a form or a sheet: `alert` shows `text`, reads as an alert named by it and is
// spoken when it appears or reads anew (`again`: also when it already read so, for a press that met
// the same refusal). No text hides it; an empty text shows it empty, with nothing to say, and leaves
// it out of what assistive technologies are shown.
void showAlertText(QLabel* alert, const std::optional<QString>& text, bool again = false);
// A button waiting or refusing while the keyboard stays on it: read as unavailable, with nothing
// to press, until it may act again.
void setUnavailable(QWidget* view, bool unavailable);
// One of a list or of a switcher's tabs: selectable, and selected or not.
void setSelected(QWidget* view, bool selected);
// A switch or one of several modes: checkable, and checked or not.
void setChecked(QWidget* view, bool checked);
// A row that opens and closes: expandable, and expanded or not.
void setExpanded(QWidget* view, bool expanded);
// The drop-down's list marks its current entry selected at all times, not only while it is open,
// so a screen reader finds the chosen entry among the list's entries; the drop-down is named by its
// caption (its accessible name or the label it is the buddy of), the chosen entry read as its value.
void exposeCurrentEntry(QComboBox* menu);
// A progress bar's value, 0 to 100, read as its percentage.
void setProgress(QWidget* view, int percent);
// The sheet (its own window, or a popup over the window's mask) is named by `title`'s text as it
// reads when asked.
void setTitleLabel(QWidget* sheet, QLabel* title);
// A sheet being presented that was given no title and no name is named by its topmost text shown,
// the title every sheet shows first, as it reads when asked: when the sheet shows another face (a
// finished update), its name follows. It reads as a dialog.
void nameAsSheet(QWidget* sheet);
// A control whose own text says too little on its own ("Learn more", "Beta") is read with what it
// is about: "Learn more: Privacy Policy", its text first as shown, then `context`'s text as it
// reads when asked (a label showing a picture of words by its accessible name).
void setContextLabel(QWidget* control, QLabel* context);
// A caption beside or over the control it names (a setting's title and its switch or chooser, a
// field's caption): the control carries the caption as its name, so the caption is read once, with
// the control, and not again as a text of its own.
void setCaption(QLabel* caption, QWidget* control);
// A picture, frame or line that only decorates (no text, nothing to act on) is left out of what
// assistive technologies are shown: its holder lists its other children only. Given once the
// widget has its holder; a holder that shows text (a label) or edits it keeps its own children.
void setDecorative(QWidget* view);
// Left out as a decoration while `out`, shown again otherwise: a text a control beside it reads
// as its name while that control shows.
void setLeftOut(QWidget* view, bool out);
bool isDecorative(const QWidget* view);
// A notice laid over screens and sheets (the offline banner): none of its texts ever names the
// sheet it shows on, even where it sits above the sheet's title.
void setNotice(QWidget* notice);
// A widget that only places what it holds (a table row's place, which opens and shuts as its row
// slides) is left out of what assistive technologies are shown: its children read as its holder's.
// Given once it has its holder, before its children are asked about.
void setPassThrough(QWidget* place);
// A popup window (Qt::Popup) that holds controls, a confirmation beside the control that asked: a
// window of the application for assistive technologies, read as a dialog named by `title`'s text.
void setPopupWindow(QWidget* popup, QLabel* title);
// A text as a name reads it: its line breaks and runs of spaces one space, its no-break spaces
// kept, nothing before or after.
QString readAsOneLine(const QString& text);
// What assistive technologies are told, once one listens, goes to `listener` in place of the
// platform's bridge (null gives it back), as the bridge would get it: the keyboard told once it
// rests, on a control shown.
void setListener(QAccessible::UpdateHandler listener);
}  // namespace ViewAccessibility
