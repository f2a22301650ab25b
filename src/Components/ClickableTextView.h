#pragma once
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

class ClickableTextView;
class CursorTextView;
class QAbstractButton;
class QUrl;

class ClickableTextViewDelegate {
public:
    virtual ~ClickableTextViewDelegate() = default;
    virtual void textView(ClickableTextView* view, const QString& clickedOnLink) = 0;
};

// A short read-only wrapping text in which chosen substrings are links; a click on one hands the
// link's own text to the delegate and never opens anything. Each link is a Tab stop of its own laid
// over its words (the text itself is none): read as a link named by its text, followed with Space or
// Return as with a click.
class ClickableTextView : public QWidget {
    Q_OBJECT
public:
    explicit ClickableTextView(QWidget* parent = nullptr);

    // Held weakly: the delegate is a QObject that may go away.
    void setDelegate(QObject* owner, ClickableTextViewDelegate* delegate);
    CursorTextView* textView() const { return m_textView; }
    // The links' Tab stops, in the order of the links.
    QList<QAbstractButton*> linkStops() const;

    void setText(const QString& text, const QStringList& withClickableLinkTexts);
    // The link value at a character position ("" when none).
    QString linkAt(int position) const;
    // The click handling of a link value: the delegate hears of it; always handled.
    bool clickedOnLink(const QString& link);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Lays each link's stop over the words it covers, at the text's current width.
    void placeLinkStops();
    CursorTextView* m_textView;
    QList<QPointer<QAbstractButton>> m_linkStops;
    QPointer<QObject> m_delegateOwner;
    ClickableTextViewDelegate* m_delegate = nullptr;
    QStringList m_links;
};
