#pragma once
#include <QString>

class QWidget;

struct TAHelper {
    // The content of the first visible application window, in window order (a main window's central
    // widget, otherwise the window itself); none when no window is visible.
    static QWidget* getCurrentVC();
    // Rich text of `text` with a single underline over its whole length.
    static QString underlineAttributedString(const QString& text);
};
