#pragma once

class QWidget;

// The one place that knows which sheets, questions and screens belong to the signed-in account:
// whoever opens one that shows or changes the account (its record, its products, its password,
// its sign-out or deletion) adds it here, and every one of them still up closes when the account's
// session ends, whichever way it ends (the user signs out, the account is deleted, the backend ends
// the session). A sheet a guest can open too (feedback, the documents) is not the account's.
namespace AccountSheets {
// `sheet`: a popup on a mask (ViewPopup), a presented screen (ViewControllerPopup) or a window
// sheet (a QDialog). Forgotten when it is destroyed.
void add(QWidget* sheet);
bool contains(const QWidget* sheet);
// Closes every added sheet still up, each the way its own way out closes it (a window sheet
// answers as its Cancel does), with any popup list open over it. Late answers to what they sent
// find them closing and leave them alone.
void closeAll();
}
