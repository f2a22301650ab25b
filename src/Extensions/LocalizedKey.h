#pragma once
#include <QString>

class QWidget;
class QLineEdit;

// A view that keeps its localisation keys itself rather than in LocalizedKey's properties: the walk
// asks it to re-apply them in the current language.
class LocalizedTextHolder {
public:
    virtual ~LocalizedTextHolder() = default;
    virtual void refreshLocalizedText() = 0;
};

// Localisation keys hung on views, so one walk re-translates a whole screen after a language change.
// Labels and line edits ("text fields"), buttons and text edits carry `localizedKey`; line edits also
// `placeholderStringLocalizedKey`. Composite inputs keep theirs as a LocalizedTextHolder.
struct LocalizedKey {
    static QString localizedKey(const QWidget* view);
    // Stores the key and shows its translation at once.
    static void setLocalizedKey(QWidget* view, const QString& key);
    static QString placeholderStringLocalizedKey(const QWidget* view);
    static void setPlaceholderStringLocalizedKey(QLineEdit* field, const QString& key);
    // The name assistive technologies read for a control that shows no text of its own (a picture
    // button), translated now and at each refresh.
    static void setAccessibleNameLocalizedKey(QWidget* view, const QString& key);
    // Re-applies the view's own non-empty keys (a LocalizedTextHolder re-applies its own).
    static void refreshLocalizedText(QWidget* view);
    // Re-applies every key below `root` (not on `root` itself), depth first in child order.
    static void refreshLocalization(QWidget* root);
};
