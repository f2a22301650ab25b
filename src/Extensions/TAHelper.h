#pragma once
#include <QString>

class QLabel;
class QScrollArea;
class QTableWidget;
class QWidget;

struct TAHelper {
    // The content of the first visible application window, in window order (a main window's central
    // widget, otherwise the window itself); none when no window is visible.
    static QWidget* getCurrentVC();
    // The screen a page belongs to: the content of the page's window (a main window's central
    // widget, holding the sidebar and every page), where the page's dialogs sit so that nothing
    // else in the window stays live under them. None when the page is in no window.
    static QWidget* parentViewController(const QWidget* page);
    // Rich text of `text` with a single underline over its whole length.
    static QString underlineAttributedString(const QString& text);

    // New views with a zero frame and no parent, for screens that build their views in code.
    // A plain label reading "Label": left-aligned, no frame, clear background, text not selectable.
    static QLabel* instaceTextFieldOfLabel();
    // A table of one column whose header item carries the identifier "Column" (Qt::UserRole);
    // rows are never highlighted as selected.
    static QTableWidget* instaceTableViewOfOneColumn();
    // A scroll area without scroll bars or frame, on a clear background.
    static QScrollArea* instaceScrollView();
};
