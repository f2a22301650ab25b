/*
 * Builds a small window with one text field and a button that replaces the field by one of the
 * other kind, carrying over its text and frame.
 */
#include "Controller/AccountAuthenticate/InputTestViewController.h"

#include "Controller/AccountAuthenticate/View/PasswordSecureTextField.h"

#include <QLineEdit>
#include <QPushButton>

InputTestViewController::InputTestViewController(QWidget* parent) : QWidget(parent), m_toggleModeButton(new QPushButton(this)) {
    // The size must be set first, because both setup methods derive their positions from height():
    // at 160 the field starts at y = 36 and the button at y = 86.
    resize(240, 160);
    viewDidLoad();
}

void InputTestViewController::viewDidLoad() {
    setupTextField();
    setupToggleButton();
    setWindowTitle(QString());
}

// Frames are given from the lower left, as the field's coordinates count them.
void InputTestViewController::setupTextField() {
    m_textField = new QLineEdit(this);
    m_textField->setGeometry(20, height() - 100 - 24, 200, 24);
    m_textField->setFrame(true);
    m_textField->setReadOnly(false);
    m_textField->show();
}

void InputTestViewController::setupToggleButton() {
    m_toggleModeButton->setText(QStringLiteral("Toggle Mode"));
    m_toggleModeButton->setGeometry(20, height() - 50 - 24, 200, 24);
    connect(m_toggleModeButton, &QPushButton::clicked, this, [this]() { toggleTextFieldMode(); });
}

void InputTestViewController::toggleTextFieldMode() {
    const QString text = m_textField->text();
    const QRect frame = m_textField->geometry();
    // The flag still tells the current mode here, so a secure field is replaced by a plain one and
    // the reverse. Pointers taken from textField() earlier go stale, since the old field is
    // deleted later by the event loop.
    QLineEdit* field = m_isSecureTextEntry ? new QLineEdit(this) : new PasswordSecureTextField(this);
    field->setGeometry(frame);
    m_textField->hide();
    m_textField->deleteLater();
    m_textField = field;
    field->setText(text);
    field->setFrame(true);
    field->setReadOnly(false);
    field->show();
    m_isSecureTextEntry = !m_isSecureTextEntry;
}
