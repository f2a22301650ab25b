#include "Extensions/ViewAccessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace {
const char* const kRole = "accessibleRole";
const char* const kSelected = "accessibleSelected";
const char* const kChecked = "accessibleChecked";
const char* const kExpanded = "accessibleExpanded";
const char* const kProgress = "accessibleProgress";
const char* const kTitleLabel = "accessibleTitleLabel";
const char* const kContextLabel = "accessibleContextLabel";

QString withoutMnemonic(QString text) { return text.remove(QLatin1Char('&')); }

// A button showing only a sign ("…", "▸") has no text worth reading.
bool hasWords(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// The interface of a widget given a role, a state or a title here; otherwise what Qt gives a
// plain widget, with a button's press still pressing it.
class ViewAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ViewAccessible(QWidget* view) : QAccessibleWidget(view) {}

    QAccessible::Role role() const override {
        const QVariant role = widget()->property(kRole);
        if (role.isValid()) return static_cast<QAccessible::Role>(role.toInt());
        if (widget()->property(kTitleLabel).isValid()) return QAccessible::Dialog;
        if (qobject_cast<QAbstractButton*>(widget())) return QAccessible::PushButton;
        return QAccessibleWidget::role();
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (const QVariant v = widget()->property(kSelected); v.isValid()) {
            s.selectable = true;
            s.selected = v.toBool();
        }
        if (const QVariant v = widget()->property(kChecked); v.isValid()) {
            s.checkable = true;
            s.checked = v.toBool();
        }
        if (const QVariant v = widget()->property(kExpanded); v.isValid()) {
            s.expandable = true;
            s.expanded = v.toBool();
            s.collapsed = !v.toBool();
        }
        if (role() == QAccessible::StaticText || role() == QAccessible::ProgressBar) s.focusable = false;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString own = ownName();
            const auto context = widget()->property(kContextLabel).value<QPointer<QLabel>>();
            if (context && !context->text().isEmpty()) return own.isEmpty() ? context->text() : own + QStringLiteral(": ") + context->text();
            return own;
        }
        if (t == QAccessible::Value && widget()->property(kProgress).isValid()) {
            return QStringLiteral("%1%").arg(widget()->property(kProgress).toInt());
        }
        return QAccessibleWidget::text(t);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && widget()->property(kProgress).isValid()) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // A control that only shows a state offers nothing to press.
    QStringList actionNames() const override {
        if (role() == QAccessible::StaticText || role() == QAccessible::ProgressBar) return {};
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled() && (qobject_cast<QAbstractButton*>(widget()) || pickedByClick())) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (name != pressAction() || !actionNames().contains(name)) {
            QAccessibleWidget::doAction(name);
            return;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
            button->click();
            return;
        }
        // A row or a tab drawn by a plain view is picked as the mouse picks it.
        const QPointF centre = QRectF(widget()->rect()).center();
        const QPointF global = widget()->mapToGlobal(centre);
        QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &release);
    }
    bool pickedByClick() const {
        const QAccessible::Role r = role();
        return r == QAccessible::ListItem || r == QAccessible::PageTab;
    }

    QString ownName() const {
        if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
        if (const auto title = widget()->property(kTitleLabel).value<QPointer<QLabel>>()) return title->text().simplified();
        if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && hasWords(button->text())) {
            return withoutMnemonic(button->text());
        }
        return QAccessibleWidget::text(QAccessible::Name);
    }

    QVariant currentValue() const override { return widget()->property(kProgress); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

QAccessibleInterface* viewAccessible(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    for (const char* key : {kRole, kSelected, kChecked, kExpanded, kProgress, kTitleLabel, kContextLabel}) {
        if (object->property(key).isValid()) return new ViewAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

// Sets the property; the factory is in place before the first widget is marked. An interface Qt
// made for the widget before (any change of its text or name makes one) gives way to this one.
void mark(QWidget* view, const char* key, const QVariant& value) {
    static const bool installed = [] {
        QAccessible::installFactory(viewAccessible);
        return true;
    }();
    (void)installed;
    view->setProperty(key, value);
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(view);
    if (made && !dynamic_cast<ViewAccessible*>(made)) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void announceState(QWidget* view, const char* key, bool on, void (*flag)(QAccessible::State&)) {
    if (!view) return;
    const QVariant old = view->property(key);
    mark(view, key, on);
    if (old.isValid() && old.toBool() == on) return;
    QAccessible::State changed;
    flag(changed);
    QAccessibleStateChangeEvent event(view, changed);
    QAccessible::updateAccessibility(&event);
}
}  // namespace

namespace ViewAccessibility {

void setRole(QWidget* view, QAccessible::Role role) {
    if (view) mark(view, kRole, static_cast<int>(role));
}

void setSelected(QWidget* view, bool selected) {
    announceState(view, kSelected, selected, [](QAccessible::State& s) { s.selected = true; });
}

void setChecked(QWidget* view, bool checked) {
    announceState(view, kChecked, checked, [](QAccessible::State& s) { s.checked = true; });
}

void setExpanded(QWidget* view, bool expanded) {
    announceState(view, kExpanded, expanded, [](QAccessible::State& s) {
        s.expanded = true;
        s.collapsed = true;
    });
}

void setProgress(QWidget* view, int percent) {
    if (!view) return;
    percent = std::clamp(percent, 0, 100);
    const QVariant old = view->property(kProgress);
    mark(view, kProgress, percent);
    if (old.isValid() && old.toInt() == percent) return;
    QAccessibleValueChangeEvent event(view, percent);
    QAccessible::updateAccessibility(&event);
}

void exposeCurrentEntry(QComboBox* menu) {
    if (!menu) return;
    auto select = [menu](int index) {
        QItemSelectionModel* selection = menu->view() ? menu->view()->selectionModel() : nullptr;
        if (!selection) return;
        const QModelIndex entry = menu->model()->index(index, menu->modelColumn(), menu->rootModelIndex());
        if (entry.isValid()) selection->setCurrentIndex(entry, QItemSelectionModel::ClearAndSelect);
        else selection->clearSelection();
    };
    QObject::connect(menu, &QComboBox::currentIndexChanged, menu, select);
    select(menu->currentIndex());
}

void setTitleLabel(QWidget* sheet, QLabel* title) {
    if (sheet && title) mark(sheet, kTitleLabel, QVariant::fromValue(QPointer<QLabel>(title)));
}

void nameAsSheet(QWidget* sheet) {
    if (!sheet || sheet->property(kTitleLabel).isValid() || !sheet->accessibleName().isEmpty()) return;
    if (sheet->layout()) sheet->layout()->activate();
    QLabel* top = nullptr;
    QPoint topAt;
    for (QLabel* label : sheet->findChildren<QLabel*>()) {
        if (label->text().trimmed().isEmpty() || !label->isVisibleTo(sheet)) continue;
        const QPoint at = label->mapTo(sheet, QPoint(0, 0));
        if (!top || at.y() < topAt.y() || (at.y() == topAt.y() && at.x() < topAt.x())) {
            top = label;
            topAt = at;
        }
    }
    if (top) setTitleLabel(sheet, top);
}

void setContextLabel(QWidget* control, QLabel* context) {
    if (control && context) mark(control, kContextLabel, QVariant::fromValue(QPointer<QLabel>(context)));
}

}  // namespace ViewAccessibility
