// Typed letters in a list that is one Tab stop (the first-run lists, the region and district
// pickers, the feedback's product tiles): the keys go to the row the keyboard is on, as a user's do,
// and the fake clock decides which letters are typed together.
#include "Extensions/ArrowKeyList.h"
#include "support/FakeScheduler.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The order decides where the cases land: four rows start with G, France stands between Ghana and
// Guam, and the accented row comes last, so a search from Guam has to wrap round.
const QStringList kRows{QStringLiteral("Austria"), QStringLiteral("Gabon"),  QStringLiteral("Germany"),
                        QStringLiteral("Ghana"),   QStringLiteral("France"), QStringLiteral("Guam"),
                        QStringLiteral("Österreich")};

struct TypeCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    const char* from;
    // The letters typed one after the other; a space is a pause longer than the typing interval.
    const char* typed;
    const char* lands;
};

class ArrowKeyListTyping : public ::testing::TestWithParam<TypeCase> {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        for (const QString& title : kRows) {
            auto* row = new QPushButton(title, &window);
            row->setFocusPolicy(Qt::TabFocus);
            layout->addWidget(row);
            rows << row;
        }
        // The static_cast holds because SetUp puts nothing but QPushButtons into the rows.
        keys.rowText = [](const QWidget* row) { return static_cast<const QPushButton*>(row)->text(); };
        keys.setRows(rows);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        // Keyboard focus is given only inside an active window; a failure here skips the test
        // body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QString onRow() const {
        auto* row = qobject_cast<QPushButton*>(window.focusWidget());
        return row ? row->text() : QString();
    }

    // Members are destroyed in reverse order: keys goes while the buttons still exist, then window
    // deletes its buttons, and clock goes last.
    FakeScheduler clock;
    QWidget window;
    QList<QWidget*> rows;
    ArrowKeyList keys;
};

TEST_P(ArrowKeyListTyping, LandsOnTheRowTheLettersName) {
    const TypeCase& c = GetParam();
    // A start text missing from kRows gives index -1, for which value() returns null, and the next
    // line catches that.
    QWidget* from = rows.value(kRows.indexOf(QString::fromUtf8(c.from)));
    ASSERT_TRUE(from);
    keys.setCurrent(from);
    from->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(onRow(), QString::fromUtf8(c.from));
    for (const QChar letter : QString::fromUtf8(c.typed)) {
        if (letter == QLatin1Char(' ')) {
            clock.advanceSeconds(1.1);
            continue;
        }
        // Goes to whichever row has the focus now, since an earlier letter may have moved it. Qt's
        // key codes for letters equal their upper-case code points, hence toUpper, while the text
        // keeps the case as typed.
        QTest::sendKeyEvent(QTest::Click, window.focusWidget(), Qt::Key(letter.toUpper().unicode()), QString(letter), Qt::NoModifier);
        TestUtil::processEvents();
        // Each letter, moved to the next row or not, stays in the list.
        ASSERT_TRUE(rows.contains(window.focusWidget()));
    }
    EXPECT_EQ(onRow(), QString::fromUtf8(c.lands)) << "typed \"" << c.typed << "\" from " << c.from;
    EXPECT_EQ(keys.current(), window.focusWidget()) << "Tab comes back to the row typed to";
}

// From Austria, "g" lands on Gabon. A second "g" makes "gg", which no row starts with, so the
// search steps on to Germany; an "e" instead makes "ge", which names Germany directly. With "gf"
// no row fits the two letters, so "f" starts a new search and finds France, while "gx" fits
// neither way and leaves the focus on Gabon. In "g g" the pause drops the first letter, and the
// second moves on from Gabon to Germany.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArrowKeyListTyping,
    ::testing::Values(TypeCase{"a_letter_goes_to_the_next_row_it_starts", "Austria", "g", "Gabon"},
                      TypeCase{"from_a_row_it_starts_to_the_next_one", "Germany", "g", "Ghana"},
                      TypeCase{"the_same_letter_again_steps_on", "Austria", "gg", "Germany"},
                      TypeCase{"and_again_past_other_rows", "Austria", "gggg", "Guam"},
                      TypeCase{"round_to_the_top", "Austria", "ggggg", "Gabon"},
                      TypeCase{"after_a_pause_on_from_where_it_is", "Austria", "g g", "Germany"},
                      TypeCase{"letters_typed_together_make_a_beginning", "Austria", "ge", "Germany"},
                      TypeCase{"a_longer_beginning", "Austria", "gha", "Ghana"},
                      TypeCase{"the_row_kept_while_it_matches", "Gabon", "gab", "Gabon"},
                      TypeCase{"a_beginning_found_round_the_top", "Ghana", "ge", "Germany"},
                      TypeCase{"a_letter_no_row_goes_on_with_starts_anew", "Austria", "gf", "France"},
                      TypeCase{"a_letter_no_row_starts_stays", "Austria", "gx", "Gabon"},
                      TypeCase{"the_only_row_it_starts_stays", "France", "f", "France"},
                      TypeCase{"without_case_or_accents", "Austria", "O", "Österreich"},
                      TypeCase{"an_accent_typed_finds_the_plain_letter", "Austria", "ö", "Österreich"}),
    [](const ::testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

}  // namespace
