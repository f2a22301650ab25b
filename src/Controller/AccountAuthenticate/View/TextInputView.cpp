/*
 * Drives a framed text input that holds three editors, a plain line, a hidden-text line and a
 * multi-line editor, and parents just the ones its mode needs. User edits and focus events on
 * those editors move a single state value, and that state picks the colours for painting and for
 * the line fields' text. An edit in a line field is cut at its first line break, passed through
 * the limitText filter, written back if it changed and then reported through textChanged. Text set
 * from code skips that path, so it changes neither the state nor the owner's data. In secure mode
 * the two line fields share one rectangle and take turns being visible.
 */
#include "Controller/AccountAuthenticate/View/TextInputView.h"

#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace {
constexpr int kHorizontalInset = 16;

// CR and LF each count on their own, so a CR LF pair already ends the line at its CR.
bool isNewline(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

void styleField(QLineEdit* field) {
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    field->setFont(NSFont::systemFont(12));
}

// Starts from the widget's own palette so its other roles survive. The placeholder keeps its grey
// whatever colour the state gives the text.
void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::PlaceholderText, NSColor::_666666());
    widget->setPalette(palette);
}
}

// The accepted range mirrors the enum's values 0 to 2. The cast itself checks nothing, so a new
// enum value needs this bound raised too, and likewise in the two converters below.
std::optional<TextInputView::TextInputViewState> TextInputView::stateFromRaw(int raw) {
    if (raw >= 0 && raw <= 2) return static_cast<TextInputViewState>(raw);
    return std::nullopt;
}
std::optional<TextInputView::TextInputViewMode> TextInputView::modeFromRaw(int raw) {
    if (raw >= 0 && raw <= 2) return static_cast<TextInputViewMode>(raw);
    return std::nullopt;
}
std::optional<TextInputView::TextType> TextInputView::textTypeFromRaw(int raw) {
    if (raw >= 0 && raw <= 4) return static_cast<TextType>(raw);
    return std::nullopt;
}

TextInputView::TextInputView(TextInputViewMode mode, QWidget* parent)
    : QWidget(parent), m_mode(mode), m_textField(new QLineEdit), m_secureTextField(new QLineEdit),
      m_multilineTextView(new QPlainTextEdit) {
    // The four maps must be filled before updateAppearance runs: QMap::value gives an invalid
    // colour for a state it does not hold.
    backgroundColors = {{TextInputViewState::normal, Qt::transparent},
                        {TextInputViewState::input, Qt::transparent},
                        {TextInputViewState::error, NSColor::withAlpha(NSColor::_FF3D3D(), 0.3)}};
    borderColors = {{TextInputViewState::normal, NSColor::_4A4A4A()},
                    {TextInputViewState::input, NSColor::_FF7A3D()},
                    {TextInputViewState::error, NSColor::_FF3D3D()}};
    shadowColors = {{TextInputViewState::normal, Qt::transparent},
                    {TextInputViewState::input, NSColor::withAlpha(NSColor::_FF7A3D(), 0.3)},
                    {TextInputViewState::error, Qt::transparent}};
    textColors = {{TextInputViewState::normal, NSColor::_F1F1F1()},
                  {TextInputViewState::input, NSColor::_F1F1F1()},
                  {TextInputViewState::error, NSColor::_FF3D3D()}};
    setup();
    updateAppearance();
}

// Editors that setup gave to this control are deleted by Qt with its other children. In the
// default mode that leaves the secure field and the multi-line editor to free here; in multi-line
// mode, both line fields.
TextInputView::~TextInputView() {
    // The editors a mode does not use were never given to a parent.
    for (QWidget* editor : std::initializer_list<QWidget*>{m_textField, m_secureTextField, m_multilineTextView})
        if (!editor->parentWidget()) delete editor;
}

void TextInputView::setup() {
    if (m_mode == TextInputViewMode::multiline) {
        m_multilineTextView->setParent(this);
        m_multilineTextView->setFrameShape(QFrame::NoFrame);
        m_multilineTextView->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
        m_multilineTextView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_multilineTextView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_multilineTextView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // Tab goes on to the next control, as from every other field, instead of typing a tab.
        m_multilineTextView->setTabChangesFocus(true);
        // Qt's default document margin would push the text further in than the 16 points
        // layoutFields gives it.
        m_multilineTextView->document()->setDocumentMargin(0);
        m_multilineTextView->setFont(NSFont::systemFont(12));
        setTextColour(m_multilineTextView, NSColor::_F1F1F1());
        m_multilineTextView->installEventFilter(this);
        KeyboardFocusRing::markDrawsOwnRing(m_multilineTextView);
        connect(m_multilineTextView, &QPlainTextEdit::textChanged, this, [this] {
            // QPlainTextEdit::textChanged also fires when code replaces the text, so setText
            // raises m_settingText to keep its own change from being handled as typing.
            if (!m_settingText) textDidChange();
        });
    } else {
        for (QLineEdit* field : {m_textField, m_secureTextField}) {
            if (field == m_secureTextField && m_mode != TextInputViewMode::secureSingleline) continue;
            field->setParent(this);
            styleField(field);
            field->installEventFilter(this);
            KeyboardFocusRing::markDrawsOwnRing(field);
            // textEdited, unlike QLineEdit::textChanged, fires for user edits alone. That is why
            // setText and the write-back in controlTextDidChange do not come back here.
            connect(field, &QLineEdit::textEdited, this, [this, field](const QString&) { controlTextDidChange(field); });
        }
        m_secureTextField->setEchoMode(QLineEdit::Password);
    }
    layoutFields();
}

// In a 300 wide control without an accessory, the line fields run from 16 to 284, which is 268
// wide. With a 24 wide accessory 8 from the edge, its left is 268, so the fields stop at 252 and
// are 236 wide.
void TextInputView::layoutFields() {
    const QRect bounds = rect();
    if (m_mode == TextInputViewMode::multiline) {
        m_multilineTextView->setGeometry(bounds.adjusted(16, 11, -16, -11));
        return;
    }
    const int right = m_rightView ? m_rightView->geometry().left() - kHorizontalInset : bounds.width() - kHorizontalInset;
    const int h = m_textField->sizeHint().height();
    // A control too narrow for both insets gets a zero width instead of a negative one: at width
    // 30, right is 14 and 14 - 16 would be -2.
    const QRect fieldRect(kHorizontalInset, (bounds.height() - h) / 2, std::max(0, right - kHorizontalInset), h);
    m_textField->setGeometry(fieldRect);
    // Until an accessory is installed the secure field fills the control (inset like the plain one
    // so the two texts line up).
    m_secureTextField->setGeometry(fieldRect);
}

// The accessory is moved first because layoutFields reads its geometry to find where the text must
// stop.
void TextInputView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_rightView)
        m_rightView->setGeometry(width() - m_rightTrailing - m_rightSize.width(), (height() - m_rightSize.height()) / 2,
                                 m_rightSize.width(), m_rightSize.height());
    layoutFields();
}

// The size and trailing distance are kept so that resizeEvent can place the view again.
// Reparenting makes this control the view's owner and also hides it, hence the explicit show.
void TextInputView::addRightView(QWidget* view, QSize size, int trailing) {
    if (!view) return;
    m_rightView = view;
    m_rightSize = size;
    m_rightTrailing = trailing;
    view->setParent(this);
    view->setGeometry(width() - trailing - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    view->show();
    layoutFields();
}

// Reads the colour last written by updateAppearance, so a change to the textColors map appears
// here after the next setState. The other shown colours come straight from their maps.
QColor TextInputView::shownTextColor() const { return m_textField->palette().color(QPalette::Text); }

void TextInputView::updateAppearance() {
    const QColor text = textColors.value(m_state);
    setTextColour(m_textField, text);
    setTextColour(m_secureTextField, text);
    update();
}

void TextInputView::setState(TextInputViewState state) {
    m_state = state;
    updateAppearance();
}

void TextInputView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Outer glow: a 3-point border over the whole control, radius 6.
    const QColor shadow = shadowColors.value(m_state);
    // The glow is the outer rounded shape minus the inner one, so it stays a ring and does not
    // tint the background, which can be transparent. A fully transparent shadow skips the work.
    if (shadow.alpha() > 0) {
        QPainterPath outer;
        outer.addRoundedRect(QRectF(rect()), 6, 6);
        QPainterPath inner;
        inner.addRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 4, 4);
        painter.fillPath(outer.subtracted(inner), shadow);
    }
    // The visible frame, inset 3: background and a 1-point border, radius 4.
    const QRectF frame = QRectF(rect()).adjusted(3, 3, -3, -3);
    QPainterPath path;
    path.addRoundedRect(frame, 4, 4);
    painter.fillPath(path, backgroundColors.value(m_state));
    painter.setPen(QPen(borderColors.value(m_state), 1));
    // A 1-point pen is centred on its path, so half a point of inset keeps the border inside the
    // frame: a left edge at 3 gets a line around 3.5, covering 3 to 4. The radius shrinks by the
    // same half point, from 4 to 3.5.
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
}

// In secure mode the visible field holds the current content. The hidden one may lag behind until
// setIsSecureInput copies the text across, so text and setText go through here.
QLineEdit* TextInputView::visibleField() const {
    if (m_mode == TextInputViewMode::secureSingleline && m_isSecureInput) return m_secureTextField;
    return m_textField;
}

QString TextInputView::text() const {
    if (m_mode == TextInputViewMode::multiline) return m_multilineTextView->toPlainText();
    return visibleField()->text();
}

// The state is left as it is, so an error mark set by the owner survives a text set from code.
void TextInputView::setText(const QString& text) {
    m_settingText = true;
    if (m_mode == TextInputViewMode::multiline) m_multilineTextView->setPlainText(text);
    else visibleField()->setText(text);
    m_settingText = false;
}

void TextInputView::setPlaceholderString(const std::optional<QString>& placeholder) {
    // Stored first because applyAccessibleName reads it.
    m_placeholderString = placeholder;
    if (!placeholder) return;
    applyAccessibleName();
    switch (m_mode) {
    case TextInputViewMode::defaultSingleline:
        m_textField->setPlaceholderText(*placeholder);
        break;
    case TextInputViewMode::secureSingleline:
        // Both fields get the placeholder, since either may be the one showing when the text is
        // empty.
        m_textField->setPlaceholderText(*placeholder);
        m_secureTextField->setPlaceholderText(*placeholder);
        break;
    case TextInputViewMode::multiline:
        m_multilineTextView->setPlaceholderText(*placeholder);
        break;
    }
}

void TextInputView::setCaption(QLabel* caption) {
    m_caption = caption;
    ViewAccessibility::setCaption(caption, m_mode == TextInputViewMode::multiline ? static_cast<QWidget*>(m_multilineTextView)
                                                                                    : static_cast<QWidget*>(m_textField));
    applyAccessibleName();
}

void TextInputView::applyAccessibleName() {
    // Past this check at least one source of a name exists, which makes dereferencing the
    // placeholder valid when there is no caption. m_caption is a QPointer, so a deleted label
    // reads as null and the next call falls back to the placeholder.
    if (!m_caption && !m_placeholderString) return;
    // Without a caption the placeholder is the field's only label: it names the field, and stays
    // its name once text hides it.
    const QString name = m_caption ? m_caption->text() : *m_placeholderString;
    for (QWidget* editor : std::initializer_list<QWidget*>{m_textField, m_secureTextField, m_multilineTextView}) editor->setAccessibleName(name);
    // Read as an editable text, a field named by its placeholder is not described by it again.
    ViewAccessibility::setRole(m_textField, QAccessible::EditableText);
    ViewAccessibility::setRole(m_secureTextField, QAccessible::EditableText);
    // A captioned field is described by its placeholder (a line's is by itself).
    if (m_caption) m_multilineTextView->setAccessibleDescription(m_placeholderString.value_or(QString()));
}

// The flag is stored in every mode, but the fields swap in secure mode alone. The copy uses
// QLineEdit::setText, so moving the content runs no filter and does not call textChanged.
void TextInputView::setIsSecureInput(bool secure) {
    m_isSecureInput = secure;
    if (m_mode != TextInputViewMode::secureSingleline) return;
    // The content moves from the field that was visible to the one that becomes visible.
    if (secure) m_secureTextField->setText(m_textField->text());
    else m_textField->setText(m_secureTextField->text());
    m_textField->setVisible(!secure);
    m_secureTextField->setVisible(secure);
    m_secureAssigned = true;
}

// Splits text into user-perceived characters. For "e", a combining accent and "b", the boundaries
// fall at 2 and 3, giving two clusters. Empty text gives an empty list.
QStringList TextInputView::graphemes(const QString& text) {
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) clusters << text.mid(start, end - start);
        start = end;
    }
    return clusters;
}

QString TextInputView::cutAtFirstLineBreak(const QString& text) {
    const QList<uint> codePoints = text.toUcs4();
    qsizetype units = 0;
    for (uint c : codePoints) {
        if (isNewline(static_cast<char32_t>(c))) return text.left(units);
        // left() counts UTF-16 units, while the loop walks code points. A code point above 0xFFFF
        // takes two units, so a break after one emoji of that kind and one letter cuts at 3.
        units += c > 0xFFFF ? 2 : 1;
    }
    return text;
}

// Skipped clusters do not use up the limit of 11: "12-34 5" gives "12345", with a count of 5.
QString TextInputView::limitPhone(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    QString kept;
    int count = 0;
    for (const QString& cluster : graphemes(text)) {
        if (count >= 11) break;
        if (digits.match(cluster).hasMatch()) {
            kept += cluster;
            ++count;
        }
    }
    return kept;
}

QString TextInputView::limitEmail(const QString& text) {
    static const QString allowed = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@.-_+");
    QString kept;
    int count = 0;
    for (const QString& cluster : graphemes(text)) {
        if (count >= 64) break;
        bool ok = false;
        for (uint c : cluster.toUcs4()) {
            // The range check must come before the cast, which keeps only the low 16 bits: 0x10041
            // would become 0x41 and pass as "A".
            if (c < 0x80 && allowed.contains(QChar(static_cast<char16_t>(c)))) {
                ok = true;
                break;
            }
        }
        if (ok) {
            kept += cluster;
            ++count;
        }
    }
    return kept;
}

// Text of up to 20 clusters comes back untouched, line breaks included. Longer text is first cut
// at its first line break: 25 clusters with a break after the fifth give those five, and without a
// break the first 20 remain.
QString TextInputView::limitNickOrPassword(const QString& text) {
    if (graphemes(text).size() <= 20) return text;
    const QStringList clusters = graphemes(cutAtFirstLineBreak(text));
    return clusters.mid(0, 20).join(QString());
}

// Replaces whatever limitText held before, including a filter set by the owner. Text already in
// the field is not filtered until the next user edit.
void TextInputView::setTextType(TextType type) {
    m_textType = type;
    switch (type) {
    case TextType::normal: limitText = nullptr; break;
    case TextType::phone: limitText = [](const QString& t) -> std::optional<QString> { return limitPhone(t); }; break;
    case TextType::email: limitText = [](const QString& t) -> std::optional<QString> { return limitEmail(t); }; break;
    case TextType::nick:
    case TextType::password:
        limitText = [](const QString& t) -> std::optional<QString> { return limitNickOrPassword(t); };
        break;
    }
}

// A mark of error set by the owner stays until the user edits the text: coming to the field
// shows where the keyboard is only on a field that is not marked.
void TextInputView::controlTextDidBeginEditing() {
    if (m_state != TextInputViewState::error) setState(TextInputViewState::input);
}

void TextInputView::controlTextDidEndEditing() {
    if (m_state != TextInputViewState::error) setState(TextInputViewState::normal);
}

// Typing clears an error mark, even when the filter then rejects the typed character.
void TextInputView::controlTextDidChange(QLineEdit* field) {
    setState(TextInputViewState::input);
    if (!field) return;
    QString value = cutAtFirstLineBreak(field->text());
    if (limitText) {
        // A filter that returns no value leaves the text as it was after the line-break cut.
        if (std::optional<QString> limited = limitText(value)) value = *limited;
    }
    // Writing back only on a difference matters, because setText moves the cursor to the end and
    // clears the undo history. The old position is clamped to the new length: typing "a" after
    // "123" in a phone field leaves the cursor at 4, which becomes 3.
    if (value != field->text()) {
        const int cursor = std::min<int>(field->cursorPosition(), static_cast<int>(value.size()));
        field->setText(value);
        field->setCursorPosition(cursor);
    }
    if (textChanged) textChanged(value);
}

// Unlike a line field, the editor's text is reported in full, with its line breaks and without
// limitText.
void TextInputView::textDidChange() {
    setState(TextInputViewState::input);
    if (textChanged) textChanged(m_multilineTextView->toPlainText());
}

// The keyboard leaving for another window or a popup and coming back from it ends no editing: the
// field keeps the state it had.
static bool editingReason(Qt::FocusReason reason) {
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

// Watches focus on the editors installed by setup and turns it into the begin and end handlers.
// The base class's result is returned, so the editor still handles the event itself.
bool TextInputView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_textField || watched == m_secureTextField || watched == m_multilineTextView) {
        if (event->type() == QEvent::FocusIn) {
            // The control's input frame is where the keyboard is shown: no ring is drawn inside it.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (editingReason(reason)) {
                // Also written for mouse focus, as false, so that a true left from an earlier Tab
                // does not linger.
                watched->setProperty("keyboardFocus", reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                                          reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason);
                controlTextDidBeginEditing();
            }
        } else if (event->type() == QEvent::FocusOut && editingReason(static_cast<QFocusEvent*>(event)->reason())) {
            controlTextDidEndEditing();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The key is kept so that refreshLocalizedText can look the string up again.
void TextInputView::setPlaceholderStringLocalizedKey(const QString& key) {
    m_placeholderKey = key;
    setPlaceholderString(localizable(key));
}

void TextInputView::setTextLocalizedKey(const QString& key) {
    m_textKey = key;
    setText(localizable(key));
}

void TextInputView::refreshLocalizedText() {
    // An empty key skips the lookup, so content typed into a field that has no text key stays.
    // With a key, the translated text goes in through setText and is not reported as an edit.
    if (!m_textKey.isEmpty()) setText(localizable(m_textKey));
    if (!m_placeholderKey.isEmpty()) setPlaceholderString(localizable(m_placeholderKey));
    // Its caption, re-translated before it (made before the field), names it anew.
    applyAccessibleName();
}
