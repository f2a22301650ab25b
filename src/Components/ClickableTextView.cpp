#include "Components/ClickableTextView.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/CursorTextView.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

ClickableTextView::ClickableTextView(QWidget* parent) : QWidget(parent), m_textView(new CursorTextView(this)) {
    m_textView->setOpenLinks(false);
    m_textView->setOpenExternalLinks(false);
    m_textView->setStyleSheet(QStringLiteral("background: transparent;"));
    // Tab steps through the links and Return follows the one the keyboard is on, as a click would.
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_textView, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        bool ok = false;
        const int index = url.toString().toInt(&ok);
        if (ok && index >= 0 && index < m_links.size()) clickedOnLink(m_links.at(index));
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ClickableTextView::setDelegate(QObject* owner, ClickableTextViewDelegate* delegate) {
    m_delegateOwner = owner;
    m_delegate = delegate;
}

void ClickableTextView::setText(const QString& text, const QStringList& withClickableLinkTexts) {
    m_links.clear();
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
    }
    updateGeometry();
    m_textView->setGeometry(0, 0, width(), heightForWidth(width()));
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
}
