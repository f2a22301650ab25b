#include "Components/ClickableTextView.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/CursorTextView.h"
#include "Extensions/ViewAccessibility.h"

#include <QAbstractButton>

#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace {
// A link's Tab stop: it draws nothing (the text shows the link, the application's ring shows the
// keyboard on it) and lets the pointer through to the text, which follows a click itself.
class LinkStop : public QAbstractButton {
public:
    LinkStop(const QString& link, QWidget* parent) : QAbstractButton(parent) {
        setText(link);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        ViewAccessibility::setRole(this, QAccessible::Link);
    }

protected:
    // Space presses it, and Return as everywhere in the application.
    void paintEvent(QPaintEvent*) override {}
};
} // namespace

ClickableTextView::ClickableTextView(QWidget* parent) : QWidget(parent), m_textView(new CursorTextView(this)) {
    m_textView->setOpenLinks(false);
    m_textView->setOpenExternalLinks(false);
    m_textView->setStyleSheet(QStringLiteral("background: transparent;"));
    // The keyboard goes to the links' own stops, not to the text.
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    m_textView->setFocusPolicy(Qt::NoFocus);
    connect(m_textView, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        bool ok = false;
        const int index = url.toString().toInt(&ok);
        if (ok && index >= 0 && index < m_links.size()) clickedOnLink(m_links.at(index));
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The text lays itself out again at its new width: the stops follow their words.
    m_textView->viewport()->installEventFilter(this);
}

bool ClickableTextView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_textView->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) placeLinkStops();
    return QWidget::eventFilter(watched, event);
}

void ClickableTextView::setDelegate(QObject* owner, ClickableTextViewDelegate* delegate) {
    m_delegateOwner = owner;
    m_delegate = delegate;
}

void ClickableTextView::setText(const QString& text, const QStringList& withClickableLinkTexts) {
    m_links.clear();
    for (const QPointer<QAbstractButton>& stop : std::as_const(m_linkStops)) delete stop.data();
    m_linkStops.clear();
    QTextDocument* doc = m_textView->document();
    doc->clear();
    doc->setDefaultFont(NSFont::systemFont(10));
    QTextCursor cursor(doc);
    QTextCharFormat base;
    base.setForeground(NSColor::_BABABA());
    base.setFont(NSFont::systemFont(10));
    cursor.insertText(text, base);
    // A screen reader names the text by what it says, as shown in the current language.
    m_textView->setAccessibleName(text);
    for (const QString& link : withClickableLinkTexts) {
        if (link.isEmpty()) continue;
        const int at = text.indexOf(link, 0, Qt::CaseSensitive);
        if (at < 0) continue;
        // Later links overwrite earlier ones where their ranges overlap.
        m_links << link;
        QTextCursor range(doc);
        range.setPosition(at);
        range.setPosition(at + static_cast<int>(link.size()), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorHref(QString::number(m_links.size() - 1));
        format.setFontUnderline(true);
        format.setForeground(NSColor::_BABABA());
        range.mergeCharFormat(format);
        auto* stop = new LinkStop(link, this);
        const QString followed = link;
        connect(stop, &QAbstractButton::clicked, this, [this, followed] { clickedOnLink(followed); });
        // In the Tab order where the text stands, the links in the order they read.
        QWidget::setTabOrder(m_linkStops.isEmpty() ? static_cast<QWidget*>(m_textView) : m_linkStops.back().data(), stop);
        m_linkStops << stop;
    }
    updateGeometry();
    m_textView->setGeometry(0, 0, width(), heightForWidth(width()));
    placeLinkStops();
}

QList<QAbstractButton*> ClickableTextView::linkStops() const {
    QList<QAbstractButton*> stops;
    for (const QPointer<QAbstractButton>& stop : m_linkStops) {
        if (stop) stops << stop.data();
    }
    return stops;
}

void ClickableTextView::placeLinkStops() {
    const QString plain = m_textView->document()->toPlainText();
    for (const QPointer<QAbstractButton>& stop : std::as_const(m_linkStops)) {
        if (!stop) continue;
        const int at = plain.indexOf(stop->text());
        if (at < 0) continue;
        QTextCursor start(m_textView->document());
        start.setPosition(at);
        QTextCursor end(m_textView->document());
        end.setPosition(at + static_cast<int>(stop->text().size()));
        const QRect first = m_textView->cursorRect(start);
        const QRect last = m_textView->cursorRect(end);
        // On one line the words themselves; a link broken over two lines takes both lines' width.
        QRect area = first.top() == last.top() ? QRect(first.topLeft(), QPoint(last.left(), first.bottom()))
                                               : QRect(QPoint(0, first.top()), QPoint(m_textView->viewport()->width() - 1, last.bottom()));
        stop->setGeometry(area.normalized().translated(m_textView->viewport()->mapTo(this, QPoint(0, 0))));
        stop->raise();
        stop->show();
    }
}

QString ClickableTextView::linkAt(int position) const {
    QTextCursor cursor(m_textView->document());
    cursor.setPosition(position + 1);
    const QString href = cursor.charFormat().anchorHref();
    bool ok = false;
    const int index = href.toInt(&ok);
    return ok && index >= 0 && index < m_links.size() ? m_links.at(index) : QString();
}

bool ClickableTextView::clickedOnLink(const QString& link) {
    if (m_delegate && m_delegateOwner) m_delegate->textView(this, link);
    return true;
}

int ClickableTextView::heightForWidth(int width) const { return m_textView->heightForWidth(width); }

QSize ClickableTextView::sizeHint() const { return QSize(width(), heightForWidth(width())); }

void ClickableTextView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_textView->setGeometry(0, 0, width(), heightForWidth(width()));
    updateGeometry();
    placeLinkStops();
}
