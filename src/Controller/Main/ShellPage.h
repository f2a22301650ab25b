#pragma once
#include <QColor>
#include <QString>

class QFrame;
class QLabel;
class QScrollArea;
class QWidget;

// The parts the shell's own pages share: the page itself (#2A2A2A, one vertically scrolling
// column), their labels and the thin lines between rows.
namespace ShellPage {
// Paints `page` and fills it with a frameless scroll area, which it returns.
QScrollArea* install(QWidget* page);
// A wrapping label of `size` points, translated through `key` (empty: no key).
QLabel* label(QWidget* parent, const QString& key, double size, const QColor& colour, bool bold = false);
QFrame* separator(QWidget* parent);
} // namespace ShellPage
