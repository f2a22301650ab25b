#pragma once
#include <QString>

class QWidget;
class QLineEdit;

// Localisation keys hung on views, so one walk re-translates a whole screen after a language change.
// Labels and line edits ("text fields"), buttons and text edits carry `localizedKey`; line edits also
// `placeholderStringLocalizedKey`. TextInputView keeps its own two keys.
struct LocalizedKey {
    static QString localizedKey(const QWidget* view);
    // Stores the key and shows its translation at once.
    static void setLocalizedKey(QWidget* view, const QString& key);
    static QString placeholderStringLocalizedKey(const QWidget* view);
    static void setPlaceholderStringLocalizedKey(QLineEdit* field, const QString& key);
    // The name assistive technologies read for a control that shows no text of its own (a picture
    // button), translated now and at each refresh.
    static void setAccessibleNameLocalizedKey(QWidget* view, const QString& key);
    // Re-applies the view's own non-empty keys.
    static void refreshLocalizedText(QWidget* view);
    // Re-applies every key below `root` (not on `root` itself), depth first in child order.
    static void refreshLocalization(QWidget* root);
};
