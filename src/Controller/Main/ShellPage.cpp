/*
 * Builds the basic widgets of a shell page: the painted page with its scroll area, text labels and
 * divider lines. The install step puts a layout on the page, so it must run once, before anything
 * else gives that page one; the caller then sets the scroll area's content.
 */
#include "Controller/Main/ShellPage.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Extensions/LocalizedKey.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ShellPage {

QScrollArea* install(QWidget* page) {
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, NSColor::_2A2A2A());
    page->setPalette(pal);
    page->setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so wrapping labels break their lines; with the
    // horizontal bar off, wider content would be cut.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    return scroll;
}

QLabel* label(QWidget* parent, const QString& key, double size, const QColor& colour, bool bold) {
    auto* l = new QLabel(parent);
    l->setFont(NSFont::systemFont(size, bold ? QFont::DemiBold : QFont::Normal));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    l->setWordWrap(true);
    // Without a key the label starts blank and its text is the caller's to set.
    if (!key.isEmpty()) LocalizedKey::setLocalizedKey(l, key);
    return l;
}

QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #393939;"));
    return line;
}

} // namespace ShellPage
