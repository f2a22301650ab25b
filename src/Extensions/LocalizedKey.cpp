/*
 * Keeps localisation keys as dynamic properties on widgets, so that their texts can be looked up
 * again later. The setters store a key and show its translation at once; refreshLocalization walks
 * a widget tree and hands each widget to refreshLocalizedText, which reads the same properties
 * back.
 */
#include "Extensions/LocalizedKey.h"

#include "Extensions/StringLocalizable.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {
const char* const kTextKey = "localizedKey";
const char* const kPlaceholderKey = "placeholderStringLocalizedKey";
const char* const kAccessibleNameKey = "accessibleNameLocalizedKey";

// A view of none of these types is left as it is. Text edits take the text as plain, so markup in
// a translation is shown literally there.
void applyText(QWidget* view, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(view)) label->setText(text);
    else if (auto* field = qobject_cast<QLineEdit*>(view)) field->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(view)) button->setText(text);
    else if (auto* edit = qobject_cast<QTextEdit*>(view)) edit->setPlainText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(view)) plain->setPlainText(text);
}
}

QString LocalizedKey::localizedKey(const QWidget* view) {
    return view ? view->property(kTextKey).toString() : QString();
}

void LocalizedKey::setLocalizedKey(QWidget* view, const QString& key) {
    if (!view) return;
    view->setProperty(kTextKey, key);
    applyText(view, localizable(key));
}

QString LocalizedKey::placeholderStringLocalizedKey(const QWidget* view) {
    return view ? view->property(kPlaceholderKey).toString() : QString();
}

void LocalizedKey::setPlaceholderStringLocalizedKey(QLineEdit* field, const QString& key) {
    if (!field) return;
    field->setProperty(kPlaceholderKey, key);
    field->setPlaceholderText(localizable(key));
}

void LocalizedKey::setAccessibleNameLocalizedKey(QWidget* view, const QString& key) {
    if (!view) return;
    view->setProperty(kAccessibleNameKey, key);
    view->setAccessibleName(localizable(key));
}

void LocalizedKey::refreshLocalizedText(QWidget* view) {
    if (!view) return;
    // Done before the holder check, which returns early: a holder's accessible name would
    // otherwise stay in the old language.
    const QString nameKey = view->property(kAccessibleNameKey).toString();
    if (!nameKey.isEmpty()) view->setAccessibleName(localizable(nameKey));
    // The holder interface is no QObject, so qobject_cast could not find it.
    if (auto* holder = dynamic_cast<LocalizedTextHolder*>(view)) {
        holder->refreshLocalizedText();
        return;
    }
    const QString key = localizedKey(view);
    if (!key.isEmpty()) applyText(view, localizable(key));
    if (auto* field = qobject_cast<QLineEdit*>(view)) {
        const QString placeholder = placeholderStringLocalizedKey(field);
        if (!placeholder.isEmpty()) field->setPlaceholderText(localizable(placeholder));
    }
}

void LocalizedKey::refreshLocalization(QWidget* root) {
    if (!root) return;
    for (QObject* child : root->children()) {
        auto* view = qobject_cast<QWidget*>(child);
        // Layouts are children too, but the widgets they arrange belong to the parent widget, so
        // the walk still meets those.
        if (!view) continue;
        refreshLocalizedText(view);
        refreshLocalization(view);
    }
}
