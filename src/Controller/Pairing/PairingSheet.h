#pragma once
#include <QDialog>
#include <QPointer>

class QWidget;

// The pairing screens' sheets: window-modal dialogs centred at the top of the page's window, deleted
// when they close. A sheet is "presented" while it has a window to sit on and has not closed yet.
struct PairingSheet {
    // False (and `sheet` deleted) when `page` is not in a shown window.
    static bool present(QWidget* page, QDialog* sheet);
    // Closes a presented sheet; false (with the given log line) when it was never presented.
    static bool dismiss(QDialog* sheet);
    static bool isPresented(const QDialog* sheet);
    // The sheets' frame: #2F2F2F with a 1-point #4A4A4A border and rounded corners.
    static void paintFrame(QWidget* sheet, double cornerRadius = 6.0);
};
