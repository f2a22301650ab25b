/*
 * Finds the widget that stands for the current screen and builds bare views for screens made in
 * code. Both lookups reduce a window to its content the same way, so a dialog's host and the
 * current screen agree for a page inside a main window's central widget. The builders return
 * parentless objects, which the caller must place in a parent or delete.
 */
#include "Extensions/TAHelper.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QTableWidget>
#include <QWindow>
#include <QWidget>

namespace {
// An active dialog or popup fails this test, so the search goes on to the window behind it.
bool isScreenWindow(const QWidget* window) {
    if (!window || !window->isVisible()) return false;
    const Qt::WindowType type = window->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Sheet &&
           type != Qt::Dialog && !window->testAttribute(Qt::WA_ShowWithoutActivating);
}

// Null for a main window that has no central widget yet.
QWidget* content(QWidget* window) {
    if (auto* main = qobject_cast<QMainWindow*>(window)) return main->centralWidget();
    return window;
}
}

QWidget* TAHelper::getCurrentVC() {
    // The front window first (the active one), then the others in the order they were made.
    if (QWidget* active = QApplication::activeWindow(); isScreenWindow(active)) return content(active);
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWindow* handle : QGuiApplication::topLevelWindows()) {
        for (QWidget* window : widgets) {
            if (window->windowHandle() == handle && isScreenWindow(window)) return content(window);
        }
    }
    for (QWidget* window : widgets)
        if (isScreenWindow(window)) return content(window);
    return nullptr;
}

// Falls back to the window when the page is the central widget itself or lies outside it, since
// isAncestorOf is false for both.
QWidget* TAHelper::parentViewController(const QWidget* page) {
    if (!page || page->isWindow()) return nullptr;
    QWidget* window = page->window();
    QWidget* screen = content(window);
    return screen && screen->isAncestorOf(page) ? screen : window;
}

// Escaped before wrapping, so "a & b" shows as typed instead of being read as markup.
QString TAHelper::underlineAttributedString(const QString& text) {
    return QStringLiteral("<u>%1</u>").arg(text.toHtmlEscaped());
}

QLabel* TAHelper::instaceTextFieldOfLabel() {
    auto* label = new QLabel(QStringLiteral("Label"));
    label->setGeometry(0, 0, 0, 0);
    label->setFrameShape(QFrame::NoFrame);
    label->setAutoFillBackground(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

QTableWidget* TAHelper::instaceTableViewOfOneColumn() {
    auto* table = new QTableWidget(0, 1);
    table->setGeometry(0, 0, 0, 0);
    auto* column = new QTableWidgetItem;
    column->setData(Qt::UserRole, QStringLiteral("Column"));
    // The table takes ownership of the header item.
    table->setHorizontalHeaderItem(0, column);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    return table;
}

QScrollArea* TAHelper::instaceScrollView() {
    auto* scroll = new QScrollArea;
    scroll->setGeometry(0, 0, 0, 0);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hidden bars still leave wheel scrolling working.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    // The viewport fills its own background, apart from the scroll area's. QScrollArea::setWidget
    // turns filling on for the content widget, so clear that after setting it.
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}
