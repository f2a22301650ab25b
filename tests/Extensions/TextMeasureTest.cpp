/*
 * Tests text measuring, the lookup of the front window, the view factories, the shared fonts and
 * the re-translation of keyed views. The tests are independent and build their own widgets, but
 * the window lookup sees the whole application, so a widget left visible by another test would
 * change its result. The translation test stores keys on views, spoils the visible texts and then
 * has the walk restore them from the keys. Its expected texts are the keys themselves, which fits
 * English as the current language.
 */
#include "AppStyle/NSFont.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/TAHelper.h"
#include "Extensions/TextMeasure.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <memory>
#include <gtest/gtest.h>

TEST(TextMeasure, RoundsUpAndWrapsWithWidth) {
    const QFont font = NSFont::systemFont(12);
    const qreal one = TextMeasure::height(QStringLiteral("Short"), 200, font);
    // A height equal to its own ceiling is a whole number, so a view given this height does not
    // cut off a fraction of a line.
    EXPECT_EQ(one, std::ceil(one));
    EXPECT_GT(one, 0);
    const QString longText = QStringLiteral("a long line of words that must wrap several times inside a narrow column");
    EXPECT_GT(TextMeasure::height(longText, 60, font), 2 * one);
    // Here the second argument limits the height, not the width: with room for 20 the text stays
    // wide instead of wrapping.
    EXPECT_GT(TextMeasure::width(longText, 20, font), 200);
}

TEST(TAHelper, CurrentScreenIsTheFirstVisibleWindow) {
    EXPECT_EQ(TAHelper::getCurrentVC(), nullptr);
    // A widget that is constructed but not shown is not visible, so it must not be picked.
    QWidget hidden;
    EXPECT_EQ(TAHelper::getCurrentVC(), nullptr);
    QWidget first;
    first.show();
    QWidget second;
    second.show();
    // Activation is set by hand so that the result does not rest on which window the platform
    // activates when shown.
    QApplication::setActiveWindow(&second);
    EXPECT_EQ(TAHelper::getCurrentVC(), &second);  // the front window
    second.hide();
    EXPECT_EQ(TAHelper::getCurrentVC(), &first);
}

TEST(TAHelper, ViewFactoriesMakeFreshZeroFramedViews) {
    // The factory returns a view without a parent, so the caller owns it and the unique_ptr
    // deletes it.
    std::unique_ptr<QLabel> label(TAHelper::instaceTextFieldOfLabel());
    EXPECT_EQ(label->text(), QStringLiteral("Label"));
    EXPECT_EQ(label->geometry(), QRect(0, 0, 0, 0));
    EXPECT_EQ(label->parentWidget(), nullptr);
    EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(label->frameShape(), QFrame::NoFrame);
    EXPECT_FALSE(label->autoFillBackground());
    // The first label is still alive here, so two separate objects cannot have the same address;
    // equal pointers would mean a shared instance.
    EXPECT_NE(std::unique_ptr<QLabel>(TAHelper::instaceTextFieldOfLabel()).get(), label.get());

    std::unique_ptr<QTableWidget> table(TAHelper::instaceTableViewOfOneColumn());
    EXPECT_EQ(table->geometry(), QRect(0, 0, 0, 0));
    ASSERT_EQ(table->columnCount(), 1);
    ASSERT_NE(table->horizontalHeaderItem(0), nullptr);
    EXPECT_EQ(table->horizontalHeaderItem(0)->data(Qt::UserRole).toString(), QStringLiteral("Column"));
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::NoSelection);

    std::unique_ptr<QScrollArea> scroll(TAHelper::instaceScrollView());
    EXPECT_EQ(scroll->geometry(), QRect(0, 0, 0, 0));
    EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(scroll->autoFillBackground());
    EXPECT_FALSE(scroll->viewport()->autoFillBackground());
}

TEST(NSFont, FixedSizeFontsAreTheSystemFontMadeOnce) {
    const struct {
        const QFont& (*constant)();
        double size;
        QFont::Weight weight;
    } cases[] = {
        {&NSFont::ta_regular_10, 10, QFont::Normal}, {&NSFont::ta_regular_11, 11, QFont::Normal},
        {&NSFont::ta_regular_12, 12, QFont::Normal}, {&NSFont::ta_regular_13, 13, QFont::Normal},
        {&NSFont::ta_regular_26, 26, QFont::Normal}, {&NSFont::ta_bold_15, 15, QFont::Bold},
    };
    for (const auto& c : cases) {
        const QFont& font = c.constant();
        EXPECT_EQ(font, NSFont::systemFont(c.size, c.weight)) << c.size;
        // Equality of value was checked above; comparing addresses shows that repeated calls
        // return the same object.
        EXPECT_EQ(&c.constant(), &font) << c.size;  // one font for the run
    }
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
    // The visible texts are spoiled after the keys are set, so only a refresh that reads the keys
    // can bring the right ones back.
    field->setText(QStringLiteral("stale"));
    button->setText(QStringLiteral("stale"));
    edit->setPlaceholderText(QStringLiteral("stale"));
    input->setText(QStringLiteral("stale"));

    // The walk covers the descendants of its argument and not the argument itself, and this label
    // has none.
    LocalizedKey::refreshLocalization(field);  // on the field itself: nothing
    EXPECT_EQ(field->text(), QStringLiteral("stale"));

    LocalizedKey::refreshLocalization(&root);
    EXPECT_EQ(field->text(), QStringLiteral("Close"));
    EXPECT_EQ(button->text(), QStringLiteral("Connect"));
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("Password"));
    EXPECT_EQ(input->text(), QStringLiteral("Select image"));
}
