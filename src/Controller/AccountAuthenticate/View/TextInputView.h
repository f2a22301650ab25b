#pragma once
#include "AppStyle/PlatformColors.h"
#include "Extensions/LocalizedKey.h"

#include <QColor>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The system's text input: a platform field (or a scrolling editor for long texts) in a dark rounded
// frame whose colours follow the editing state, with input filters by text type and, in secure mode,
// a switch between plain and hidden text that keeps the content. Limits count what the user sees as
// characters (grapheme clusters) and never cut one apart.
class TextInputView : public QWidget, public LocalizedTextHolder {
    Q_OBJECT
public:
    enum class TextInputViewState : int { normal = 0, input = 1, error = 2 };
    enum class TextInputViewMode : int { defaultSingleline = 0, secureSingleline = 1, multiline = 2 };
    enum class TextType : int { normal = 0, phone = 1, email = 2, nick = 3, password = 4 };
    static std::optional<TextInputViewState> stateFromRaw(int raw);
    static std::optional<TextInputViewMode> modeFromRaw(int raw);
    static std::optional<TextType> textTypeFromRaw(int raw);

    explicit TextInputView(TextInputViewMode mode, QWidget* parent = nullptr);
    ~TextInputView() override;

    TextType textType() const { return m_textType; }
    // Installs the matching limitText filter.
    void setTextType(TextType type);
    TextInputViewState state() const { return m_state; }
    void setState(TextInputViewState state);
    QString text() const;
    // Runs neither limitText nor textChanged.
    void setText(const QString& text);
    std::optional<QString> placeholderString() const { return m_placeholderString; }
    // Without a caption the placeholder also names the field for assistive technologies.
    void setPlaceholderString(const std::optional<QString>& placeholder);
    // A caption shown over the field names it instead, as it reads after each re-translation,
    // and is read once, with the field, not again as a text of its own; the placeholder is then
    // the field's description.
    void setCaption(QLabel* caption);
    std::function<void(const QString&)> textChanged;
    std::function<std::optional<QString>(const QString&)> limitText;
    QWidget* rightButton = nullptr;
    bool isSecureInput() const { return m_isSecureInput; }
    void setIsSecureInput(bool secure);
    TextInputViewMode mode() const { return m_mode; }
    int modeIndex() const { return static_cast<int>(m_mode); }
    bool enableLineBreak = true;

    // Installs an accessory at the right edge; `width` and `height` place it vertically centred
    // `trailing` points from the right edge.
    void addRightView(QWidget* view, QSize size, int trailing = 8);

    QString placeholderStringLocalizedKey() const { return m_placeholderKey; }
    void setPlaceholderStringLocalizedKey(const QString& key);
    QString textLocalizedKey() const { return m_textKey; }
    void setTextLocalizedKey(const QString& key);
    void refreshLocalizedText() override;

    QMap<TextInputViewState, QColor> backgroundColors;
    QMap<TextInputViewState, QColor> borderColors;
    QMap<TextInputViewState, QColor> shadowColors;
    QMap<TextInputViewState, QColor> textColors;
    QColor borderColor() const { return m_borderColor; }

    QLineEdit* textField() const { return m_textField; }
    QLineEdit* secureTextField() const { return m_secureTextField; }
    QPlainTextEdit* multilineTextView() const { return m_multilineTextView; }
    // The colours painted now.
    QColor shownBackground() const { return backgroundColors.value(m_state); }
    QColor shownBorder() const { return borderColors.value(m_state); }
    QColor shownShadow() const { return shadowColors.value(m_state); }
    QColor shownTextColor() const;

    // The filters of the text types (also usable alone).
    static QString cutAtFirstLineBreak(const QString& text);
    static QString limitPhone(const QString& text);
    static QString limitEmail(const QString& text);
    static QString limitNickOrPassword(const QString& text);
    static QStringList graphemes(const QString& text);

    // The edit handlers (the fields' signals drive them; tests may too).
    void controlTextDidBeginEditing();
    void controlTextDidChange(QLineEdit* field);
    void controlTextDidEndEditing();
    void textDidChange();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setup();
    void updateAppearance();
    void layoutFields();
    QLineEdit* visibleField() const;
    void applyAccessibleName();
    TextType m_textType = TextType::normal;
    TextInputViewState m_state = TextInputViewState::normal;
    std::optional<QString> m_placeholderString;
    bool m_isSecureInput = false;
    bool m_secureAssigned = false;
    TextInputViewMode m_mode;
    QColor m_borderColor = PlatformColors::gray();
    QLineEdit* m_textField;
    QLineEdit* m_secureTextField;
    QPlainTextEdit* m_multilineTextView;
    QWidget* m_rightView = nullptr;
    QSize m_rightSize;
    int m_rightTrailing = 8;
    QString m_placeholderKey;
    QString m_textKey;
    bool m_settingText = false;
    QPointer<QLabel> m_caption;
};
