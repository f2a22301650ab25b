#pragma once
#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QString>

class QPainter;

// Draws a hidden text as bullets of a fixed character, colour and font, one per character the user
// sees, and nothing else (no placeholder, no characters of the value).
class SecureTextFieldCell {
public:
    SecureTextFieldCell();

    const QString bulletCharacter;
    const QColor bulletColor;
    const QFont bulletFont;

    // The bullets for `value`, vertically centred in `frame` as the field draws them.
    void drawInterior(QPainter& painter, const QRect& frame, const QString& value, Qt::Alignment alignment) const;
    // How many bullets `value` gets.
    static int bulletCount(const QString& value);
};

// A secure text field that draws its own bullets (SecureTextFieldCell). No screen places it: the
// sign-in screens take their password fields from TextInputView.
class PasswordSecureTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit PasswordSecureTextField(QWidget* parent = nullptr);
    const SecureTextFieldCell& cell() const { return m_cell; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SecureTextFieldCell m_cell;
};
