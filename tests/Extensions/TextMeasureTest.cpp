#include "AppStyle/NSFont.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/TAHelper.h"
#include "Extensions/TextMeasure.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>

TEST(TextMeasure, RoundsUpAndWrapsWithWidth) {
    const QFont font = NSFont::systemFont(12);
    const qreal one = TextMeasure::height(QStringLiteral("Short"), 200, font);
    EXPECT_EQ(one, std::ceil(one));
    EXPECT_GT(one, 0);
    const QString longText = QStringLiteral("a long line of words that must wrap several times inside a narrow column");
    EXPECT_GT(TextMeasure::height(longText, 60, font), 2 * one);
    EXPECT_GT(TextMeasure::width(longText, 20, font), 200);
}

TEST(TAHelper, CurrentScreenIsTheFirstVisibleWindow) {
    EXPECT_EQ(TAHelper::getCurrentVC(), nullptr);
    QWidget hidden;
    EXPECT_EQ(TAHelper::getCurrentVC(), nullptr);
    QWidget first;
    first.show();
    QWidget second;
    second.show();
    QApplication::setActiveWindow(&second);
    EXPECT_EQ(TAHelper::getCurrentVC(), &second);  // the front window
    second.hide();
    EXPECT_EQ(TAHelper::getCurrentVC(), &first);
}

TEST(LocalizedKey, WalkReTranslatesKeyedViewsBelowTheRootOnly) {
    QWidget root;
    auto* field = new QLabel(&root);
    auto* nested = new QWidget(&root);
    auto* button = new QPushButton(nested);
    auto* edit = new QLineEdit(nested);
    auto* input = new TextInputView(TextInputView::TextInputViewMode::defaultSingleline, nested);
    LocalizedKey::setLocalizedKey(field, QStringLiteral("Close"));
    LocalizedKey::setLocalizedKey(button, QStringLiteral("Connect"));
    LocalizedKey::setPlaceholderStringLocalizedKey(edit, QStringLiteral("Password"));
    input->setTextLocalizedKey(QStringLiteral("Select image"));
    field->setText(QStringLiteral("stale"));
    button->setText(QStringLiteral("stale"));
    edit->setPlaceholderText(QStringLiteral("stale"));
    input->setText(QStringLiteral("stale"));

    LocalizedKey::refreshLocalization(field);  // on the field itself: nothing
    EXPECT_EQ(field->text(), QStringLiteral("stale"));

    LocalizedKey::refreshLocalization(&root);
    EXPECT_EQ(field->text(), QStringLiteral("Close"));
    EXPECT_EQ(button->text(), QStringLiteral("Connect"));
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("Password"));
    EXPECT_EQ(input->text(), QStringLiteral("Select image"));
}
