#pragma once
// Whether a label shows its whole text where it stands: neither its own size nor a widget it sits in
// cuts the text in width or height. A word-wrapped label is measured at its width (its lines may
// grow downwards, never beyond its height); a label on one line needs the width and height of its
// text. Rich text is measured as the label lays it out. A label that shortens its text on purpose
// ("…" made for its width) shows the shortened text, and that is what is measured.
#include <QAbstractScrollArea>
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
    // Where the text is drawn must lie inside every widget the label sits in, up to the window or the
    // content of a scroll area (which scrolls rather than cuts).
    QRect drawn = QStyle::alignedRect(label->layoutDirection(), label->alignment(), needs.boundedTo(has), label->rect());
    const QWidget* child = label;
    for (const QWidget* parent = label->parentWidget(); parent && !child->isWindow(); parent = parent->parentWidget()) {
        drawn.translate(child->pos());
        if (!parent->rect().contains(drawn)) {
            return QStringLiteral("%1: cut by %2 %3 (text at %4,%5 %6x%7 in %8x%9)")
                .arg(describe(label), QString::fromLatin1(parent->metaObject()->className()), parent->objectName())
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

} // namespace LabelFit
