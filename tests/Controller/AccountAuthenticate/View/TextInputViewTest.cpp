/*
 * Checks how a text input turns edits, focus changes and writes by its owner into kept text,
 * callbacks, states and colours. An edit is filtered and cut by text type, moves the control to
 * the input state and reports the kept text through textChanged, while setText stores its argument
 * untouched and reports nothing. Focus alone moves the control between normal and input, but an
 * error mark yields only to an edit or the end of editing. The focus tests need an active window,
 * so they activate it and let events run before reading the state.
 */
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "AppStyle/NSColor.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using Mode = TextInputView::TextInputViewMode;
using State = TextInputView::TextInputViewState;
using Type = TextInputView::TextType;

namespace {
// Types `text` into the visible field as a paste would, then runs the edit handling.
void userPaste(TextInputView& view, QLineEdit* field, const QString& text) {
    // QLineEdit::setText emits no textEdited signal, since that one is kept for changes by the
    // user, so the edit handler is called by hand on the next line.
    field->setText(text);
    view.controlTextDidChange(field);
}
}

TEST(TextInputView, FiltersByTextType) {
    struct Case {
        Type type;
        QString pasted;
        QString kept;
    };
    const QString emoji = QStringLiteral("👍🏽");         // two code points, one character
    const QString family = QStringLiteral("👨‍👩‍👧");   // a joined sequence, one character
    const QString nineteen(19, QLatin1Char('a'));
    // Filtering comes before the limit: the second phone number has 15 digits once its signs and
    // spaces are gone, and the first 11 stay. Limits count whole characters as a reader sees them:
    // nineteen letters plus the family emoji take 27 UTF-16 units yet make 20 characters, so they
    // fit, while a second family is dropped entire. The limits shown are 11 for phone, 64 for
    // email and 20 for nick and password.
    const Case cases[] = {
        {Type::phone, QStringLiteral("12a3"), QStringLiteral("123")},
        {Type::phone, QStringLiteral("+86 138-0013-8000 99"), QStringLiteral("86138001380")},
        {Type::phone, QStringLiteral("1\u20E32"), QStringLiteral("2")},  // a keycap is no plain digit
        {Type::email, QStringLiteral("Jo hn.Ü+x@exa_mple.com"), QStringLiteral("John.+x@exa_mple.com")},
        {Type::email, QString(70, QLatin1Char('a')), QString(64, QLatin1Char('a'))},
        {Type::email, QStringLiteral("e\u0301@x.io"), QStringLiteral("e\u0301@x.io")},  // kept whole, never split
        {Type::nick, QString(25, QLatin1Char('n')), QString(20, QLatin1Char('n'))},
        {Type::nick, QString(20, QLatin1Char('n')), QString(20, QLatin1Char('n'))},
        {Type::nick, nineteen + emoji + QStringLiteral("tail"), nineteen + emoji},
        {Type::password, QString(20, QLatin1Char('p')) + family, QString(20, QLatin1Char('p'))},
        {Type::password, nineteen + family + family, nineteen + family},
        {Type::normal, QString(80, QLatin1Char('z')), QString(80, QLatin1Char('z'))},
    };
    for (const Case& c : cases) {
        TextInputView view(Mode::defaultSingleline);
        view.setTextType(c.type);
        QString reported;
        view.textChanged = [&reported](const QString& t) { reported = t; };
        userPaste(view, view.textField(), c.pasted);
        EXPECT_EQ(view.text(), c.kept) << c.pasted.toStdString();
        EXPECT_EQ(reported, c.kept);
    }
}

TEST(TextInputView, CutsAtTheFirstLineBreakBeforeTheLimit) {
    const QString breaks[] = {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\u2028"), QStringLiteral("\u2029")};
    for (const QString& br : breaks) {
        TextInputView view(Mode::defaultSingleline);
        view.setTextType(Type::nick);
        QString reported;
        view.textChanged = [&reported](const QString& t) { reported = t; };
        // With at most 13 UTF-16 units the paste stays under the nick limit of 20, so only the
        // line break can be what shortens it.
        userPaste(view, view.textField(), QStringLiteral("first") + br + QStringLiteral("second"));
        EXPECT_EQ(view.text(), QStringLiteral("first"));
        EXPECT_EQ(reported, QStringLiteral("first"));
    }
}

TEST(TextInputView, MultilineKeepsBreaksAndHasNoLimit) {
    TextInputView view(Mode::multiline);
    view.setTextType(Type::nick);
    QString reported;
    view.textChanged = [&reported](const QString& t) { reported = t; };
    const QString text = QStringLiteral("line one\nline two that is certainly longer than twenty");
    // QPlainTextEdit emits textChanged for setPlainText, so the view reacts by itself here and
    // controlTextDidChange is not called.
    view.multilineTextView()->setPlainText(text);  // as a user edit
    EXPECT_EQ(reported, text);
    EXPECT_EQ(view.state(), State::input);
    // Emptied so that the text reported for the edit cannot be mistaken for a report caused by
    // setText.
    reported.clear();
    view.setText(QStringLiteral("set by owner"));
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(view.text(), QStringLiteral("set by owner"));
}

TEST(TextInputView, WritingTextRunsNeitherLimitNorCallback) {
    TextInputView view(Mode::defaultSingleline);
    view.setTextType(Type::phone);
    bool called = false;
    view.textChanged = [&called](const QString&) { called = true; };
    // The phone filter would strip all three letters, so finding them intact shows that it did not
    // run.
    view.setText(QStringLiteral("abc"));
    EXPECT_EQ(view.text(), QStringLiteral("abc"));
    EXPECT_FALSE(called);
}

TEST(TextInputView, StateColours) {
    TextInputView view(Mode::defaultSingleline);
    EXPECT_EQ(view.shownBorder(), NSColor::_4A4A4A());
    EXPECT_EQ(view.shownShadow().alpha(), 0);
    EXPECT_EQ(view.shownTextColor(), NSColor::_F1F1F1());
    view.setState(State::error);
    EXPECT_EQ(view.shownBorder(), NSColor::_FF3D3D());
    EXPECT_EQ(view.shownBackground(), NSColor::withAlpha(NSColor::_FF3D3D(), 0.3));
    EXPECT_EQ(view.shownTextColor(), NSColor::_FF3D3D());
    // Typing turns the control orange with the glow.
    userPaste(view, view.textField(), QStringLiteral("x"));
    EXPECT_EQ(view.state(), State::input);
    EXPECT_EQ(view.shownBorder(), NSColor::_FF7A3D());
    EXPECT_EQ(view.shownShadow(), NSColor::withAlpha(NSColor::_FF7A3D(), 0.3));
    view.controlTextDidEndEditing();
    EXPECT_EQ(view.state(), State::normal);
    // borderColor() is a value apart from shownBorder(): it is the 0x80 grey here, while a new
    // view shows the 4A4A4A border.
    EXPECT_EQ(view.borderColor(), QColor(0x80, 0x80, 0x80));
}

TEST(TextInputView, FocusDrivesTheEditingStateButLeavesAMarkedErrorToEditing) {
    QWidget window;
    auto* view = new TextInputView(Mode::defaultSingleline, &window);
    view->setGeometry(10, 10, 300, 44);
    auto* other = new QPushButton(&window);
    other->setGeometry(10, 60, 50, 20);
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus is parked on the button first, so that moving to the field is a real focus change.
    other->setFocus();
    QApplication::processEvents();
    view->textField()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    if (!view->textField()->hasFocus()) GTEST_SKIP() << "the platform gives no focus";
    EXPECT_EQ(view->state(), State::input);
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(view->state(), State::normal);
    // Marked in error: coming to the field and leaving it again keep the mark; typing ends it.
    view->setState(State::error);
    view->textField()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(view->state(), State::error);
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(view->state(), State::error);
    view->textField()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(view->textField(), Qt::Key_A);
    EXPECT_EQ(view->state(), State::input);
}

// The keyboard going to another window or into a popup and back is no editing: the field keeps the
// state it had, an error mark above all, until the user types.
TEST(TextInputView, AWindowSwitchOrAPopupKeepsTheState) {
    enum class Away { otherWindow, popup };
    struct Case {
        const char* name;
        Away away;
        State before;
    };
    const Case cases[] = {
        {"error, other window", Away::otherWindow, State::error},
        {"typing, other window", Away::otherWindow, State::input},
        {"error, popup", Away::popup, State::error},
        {"typing, popup", Away::popup, State::input},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setGeometry(100, 100, 400, 200);
        auto* view = new TextInputView(Mode::defaultSingleline, &window);
        view->setGeometry(10, 10, 300, 44);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        view->textField()->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->textField()->hasFocus(); }));
        QTest::keyClick(view->textField(), Qt::Key_A);
        ASSERT_EQ(view->state(), State::input);
        if (c.before == State::error) view->setState(State::error);

        QWidget otherWindow;
        // Declared after the window that is its parent, so it is destroyed first and leaves the
        // parent's child list before the window deletes its remaining children. The view, made
        // with new, is left to the window to delete.
        QWidget popup(&window, Qt::Popup);
        if (c.away == Away::otherWindow) {
            otherWindow.setGeometry(600, 100, 200, 100);
            otherWindow.show();
            otherWindow.activateWindow();
            QApplication::setActiveWindow(&otherWindow);
        } else {
            popup.setGeometry(120, 160, 100, 60);
            popup.show();
        }
        // The keyboard leaves the field for the other window; a popup takes it from the field's
        // window as long as it is open.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return c.away == Away::otherWindow ? !view->textField()->hasFocus() : QApplication::activePopupWidget() == &popup;
        }));
        EXPECT_EQ(view->state(), c.before) << "while away";
        if (c.away == Away::otherWindow) {
            window.activateWindow();
            QApplication::setActiveWindow(&window);
        } else {
            popup.close();
        }
        // Both conditions are needed: the field may still report focus while the popup is open, so
        // focus alone would not prove that the popup has gone.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->textField()->hasFocus() && !QApplication::activePopupWidget(); }));
        EXPECT_EQ(view->state(), c.before) << "back";
        QTest::keyClick(view->textField(), Qt::Key_B);
        EXPECT_EQ(view->state(), State::input);
    }
}

TEST(TextInputView, SecureSwitchKeepsTheText) {
    TextInputView view(Mode::secureSingleline);
    view.resize(300, 44);
    // Until the owner chooses, both fields are there on top of each other.
    EXPECT_FALSE(view.textField()->isHidden());
    // isHidden() tells whether a widget was hidden explicitly. isVisible() would be false for both
    // fields, because the view itself is never shown.
    EXPECT_FALSE(view.secureTextField()->isHidden());
    view.setIsSecureInput(true);
    userPaste(view, view.secureTextField(), QStringLiteral("s3cret"));
    EXPECT_TRUE(view.textField()->isHidden());
    EXPECT_EQ(view.secureTextField()->echoMode(), QLineEdit::Password);
    view.setIsSecureInput(false);
    // The text typed into the secure field has moved to the plain one, and text() gives the same
    // value whichever field is in use.
    EXPECT_EQ(view.textField()->text(), QStringLiteral("s3cret"));
    EXPECT_TRUE(view.secureTextField()->isHidden());
    EXPECT_EQ(view.text(), QStringLiteral("s3cret"));
    view.setIsSecureInput(true);
    EXPECT_EQ(view.secureTextField()->text(), QStringLiteral("s3cret"));
    EXPECT_EQ(view.text(), QStringLiteral("s3cret"));
}

TEST(TextInputView, PlaceholdersAndAccessory) {
    TextInputView view(Mode::secureSingleline);
    view.resize(300, 44);
    view.setPlaceholderString(QStringLiteral("Password"));
    EXPECT_EQ(view.textField()->placeholderText(), QStringLiteral("Password"));
    EXPECT_EQ(view.secureTextField()->placeholderText(), QStringLiteral("Password"));
    // An empty optional leaves the placeholder as it was; it does not clear it.
    view.setPlaceholderString(std::nullopt);
    EXPECT_EQ(view.textField()->placeholderText(), QStringLiteral("Password"));
    auto* eye = new QPushButton;
    // The button is created without a parent and the view becomes its parent here, so the view
    // also deletes it.
    view.addRightView(eye, QSize(20, 20), 12);
    EXPECT_EQ(eye->parentWidget(), &view);
    // QRect::right() is left + width - 1, so adding 1 gives the field's true edge, which must end
    // 16 before the button. The secure field follows the same rectangle, so switching fields does
    // not shift the text area.
    EXPECT_EQ(view.textField()->geometry().right() + 1, eye->geometry().left() - 16);
    EXPECT_EQ(view.secureTextField()->geometry(), view.textField()->geometry());
    EXPECT_EQ(view.textField()->geometry().left(), 16);
    EXPECT_EQ(view.modeIndex(), 1);
    // A raw number that matches no mode gives an empty optional, not a default mode.
    EXPECT_EQ(TextInputView::modeFromRaw(7), std::nullopt);
}
