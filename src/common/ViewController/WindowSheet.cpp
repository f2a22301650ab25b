#include "common/ViewController/WindowSheet.h"

#include "common/View/SheetKeys.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace {
const char* const kFollowerName = "tarvoSheetFollower";

// Keeps its sheet at the top of the window it sits on.
class SheetFollower : public QObject {
public:
    SheetFollower(QDialog* sheet, QWidget* window) : QObject(sheet), m_sheet(sheet), m_window(window) {
        setObjectName(QLatin1String(kFollowerName));
        window->installEventFilter(this);
        sheet->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Escape that no control of the sheet took: the sheet's way-out button when it has one it
        // can press now, else the dialog's own rejection.
        // (The sheet is this object's parent: compared as a plain object, as it may be mid-destruction.)
        if (watched == parent()) {
            if (event->type() != QEvent::KeyPress) return false;
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
                return SheetKeys::pressCancel(static_cast<QWidget*>(watched));
            return false;
        }
        if (watched == m_window && m_sheet && m_sheet->isVisible() &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            WindowSheet::place(m_sheet);
        return false;
    }
    QWidget* window() const { return m_window; }

private:
    QPointer<QDialog> m_sheet;
    QPointer<QWidget> m_window;
};
}

namespace WindowSheet {

bool present(QDialog* sheet, QWidget* presenter) {
    if (!sheet || !presenter) return false;
    QWidget* window = presenter->window();
    const Qt::WindowFlags flags = Qt::Sheet | Qt::FramelessWindowHint;
    if (sheet->parentWidget() != window || (sheet->windowFlags() & flags) != flags) sheet->setParent(window, flags);
    sheet->setWindowModality(Qt::WindowModal);
    auto* follower = static_cast<SheetFollower*>(sheet->findChild<QObject*>(QLatin1String(kFollowerName), Qt::FindDirectChildrenOnly));
    if (follower && follower->window() != window) {
        delete follower;
        follower = nullptr;
    }
    if (!follower) new SheetFollower(sheet, window);
    sheet->open();
    place(sheet);
    return true;
}

void place(QDialog* sheet) {
    QWidget* window = sheet ? sheet->parentWidget() : nullptr;
    if (!window) return;
    const int x = std::max(0, (window->width() - sheet->width()) / 2);
    sheet->move(window->mapToGlobal(QPoint(x, 0)));
}

} // namespace WindowSheet
