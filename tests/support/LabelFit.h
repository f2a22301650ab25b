#pragma once
// Whether a label, or a button's title, shows its whole text where it stands: neither its own size
// nor a widget it sits in cuts the text in width or height. A word-wrapped label is measured at its width (its lines may
// grow downwards, never beyond its height); a label on one line needs the width and height of its
// text. Rich text is measured as the label lays it out. A label that shortens its text on purpose
// ("…" made for its width) shows the shortened text, and that is what is measured.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QFontMetrics>
#include <QtMath>
#include <QLabel>
#include <QStringList>
#include <QStyle>
#include <QTextDocument>
#include <optional>

namespace LabelFit {

inline bool isRichText(const QLabel* label) {
    return label->textFormat() == Qt::RichText ||
           (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// The widest unbreakable run of the label's text, laid out at `width` as the label wraps it.
inline int wrappedTextWidth(const QLabel* label, int width) {
    if (isRichText(label)) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setDocumentMargin(0);
        doc.setHtml(label->text());
        doc.setTextWidth(width);
        return qCeil(doc.idealWidth());
    }
    const QFontMetrics fm(label->font());
    return fm.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, label->text()).width();
}

inline QString describe(const QLabel* label) {
    QString text = label->text().simplified();
    if (text.size() > 60) text = text.left(57) + QStringLiteral("...");
    const QString name = label->objectName().isEmpty() ? QString::fromLatin1(label->parentWidget() ? label->parentWidget()->metaObject()->className() : "")
                                                       : label->objectName();
    return QStringLiteral("label %1 \"%2\"").arg(name, text);
}

// Why text drawn at `drawn` (in `widget`) is cut by a widget `widget` sits in, up to the window or the
// content of a scroll area (which scrolls rather than cuts); none when every one holds it.
inline std::optional<QString> cutByParents(const QWidget* widget, QRect drawn, const QString& what) {
    const QWidget* child = widget;
    for (const QWidget* parent = widget->parentWidget(); parent && !child->isWindow(); parent = parent->parentWidget()) {
        drawn.translate(child->pos());
        if (!parent->rect().contains(drawn)) {
            return QStringLiteral("%1: cut by %2 %3 (text at %4,%5 %6x%7 in %8x%9)")
                .arg(what, QString::fromLatin1(parent->metaObject()->className()), parent->objectName())
                .arg(drawn.x())
                .arg(drawn.y())
                .arg(drawn.width())
                .arg(drawn.height())
                .arg(parent->width())
                .arg(parent->height());
        }
        if (parent->parentWidget() && qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()->parentWidget()) &&
            parent->parentWidget() == static_cast<const QAbstractScrollArea*>(parent->parentWidget()->parentWidget())->viewport())
            break;
        child = parent;
    }
    return std::nullopt;
}

// Why `label` does not show its whole text; none when it does, or when it shows no text.
inline std::optional<QString> cut(const QLabel* label) {
    if (!label->isVisible() || label->text().trimmed().isEmpty() || !label->pixmap().isNull()) return std::nullopt;
    const QSize has = label->size();
    QSize needs;
    if (label->wordWrap()) {
        needs = QSize(has.width(), label->heightForWidth(has.width()));
        const int margins = 2 * label->margin() + label->contentsMargins().left() + label->contentsMargins().right() +
                            qMax(label->indent(), 0);
        const int available = has.width() - margins;
        const int widest = wrappedTextWidth(label, available);
        if (widest > available)
            return QStringLiteral("%1: a word needs %2 px of %3 px").arg(describe(label)).arg(widest).arg(available);
    } else {
        needs = label->sizeHint();
    }
    if (needs.width() > has.width() || needs.height() > has.height()) {
        return QStringLiteral("%1: needs %2x%3, has %4x%5")
            .arg(describe(label))
            .arg(needs.width())
            .arg(needs.height())
            .arg(has.width())
            .arg(has.height());
    }
    // Where the text is drawn must lie inside every widget the label sits in.
    return cutByParents(label, QStyle::alignedRect(label->layoutDirection(), label->alignment(), needs.boundedTo(has), label->rect()),
                        describe(label));
}

// Every visible label under `root` (and `root` itself) that does not show its whole text.
inline QStringList cutLabels(const QWidget* root) {
    QStringList found;
    QList<const QLabel*> labels;
    if (auto* self = qobject_cast<const QLabel*>(root)) labels << self;
    for (const QLabel* label : root->findChildren<QLabel*>()) labels << label;
    for (const QLabel* label : labels) {
        if (auto why = cut(label)) found << *why;
    }
    return found;
}

// A button's title as drawn: "&" marks the shortcut letter, "&&" is an ampersand.
inline QString shownTitle(const QAbstractButton* button) {
    QString shown;
    const QString text = button->text();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

// Where the button's style lays out its title (and icon): a push button's panel less its frame and
// padding, a check box's or radio button's room beside its indicator; the whole button otherwise.
inline QRect titleRoom(const QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (auto* push = qobject_cast<const QPushButton*>(button)) {
        if (push->isFlat()) option.features |= QStyleOptionButton::Flat;
        if (push->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
        if (push->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    if (qobject_cast<const QCheckBox*>(button)) return button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
    if (qobject_cast<const QRadioButton*>(button)) return button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
    return button->rect();
}

inline QString describe(const QAbstractButton* button) {
    QString text = shownTitle(button).simplified();
    if (text.size() > 60) text = text.left(57) + QStringLiteral("...");
    const QString name = button->objectName().isEmpty() ? QString::fromLatin1(button->metaObject()->className()) : button->objectName();
    return QStringLiteral("button %1 \"%2\"").arg(name, text);
}

// Why `button` does not show its whole title; none when it does, or when it shows no title.
inline std::optional<QString> cut(const QAbstractButton* button) {
    const QString title = shownTitle(button);
    if (!button->isVisible() || title.trimmed().isEmpty()) return std::nullopt;
    // A link's keyboard stop draws nothing: it lies over the link's words, which the text shows
    // (and the labels' check measures).
    if (button->testAttribute(Qt::WA_TransparentForMouseEvents) && button->parentWidget() &&
        button->parentWidget()->inherits("ClickableTextView"))
        return std::nullopt;
    const QFontMetrics fm(button->font());
    QSize needs = fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop, title).size();
    // A title on one line needs the height of its glyphs, not of the font's whole line.
    if (!title.contains(QLatin1Char('\n'))) needs.setHeight(std::min(needs.height(), fm.tightBoundingRect(title).height()));
    if (!button->icon().isNull()) needs.rwidth() += button->iconSize().width() + 4;
    const QRect room = titleRoom(button);
    if (needs.width() > room.width() || needs.height() > button->height()) {
        return QStringLiteral("%1: the title needs %2x%3, the button has %4x%5 for it")
            .arg(describe(button))
            .arg(needs.width())
            .arg(needs.height())
            .arg(room.width())
            .arg(button->height());
    }
    const QRect drawn = QStyle::alignedRect(button->layoutDirection(), Qt::AlignCenter, needs.boundedTo(room.size()), room);
    return cutByParents(button, drawn, describe(button));
}

// Every visible label and button under `root` (and `root` itself) that does not show its whole text.
inline QStringList cutTexts(const QWidget* root) {
    QStringList found = cutLabels(root);
    QList<const QAbstractButton*> buttons;
    if (auto* self = qobject_cast<const QAbstractButton*>(root)) buttons << self;
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) buttons << button;
    for (const QAbstractButton* button : buttons) {
        if (auto why = cut(button)) found << *why;
    }
    return found;
}

} // namespace LabelFit
