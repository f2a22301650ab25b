#include "Controller/Updates/UpdateScreensFixture.h"

#include <QPointer>

// The keyboard between the update's sheets: each sheet that comes up hands it once, straight to its
// default button; nothing on the way (a title, a text, the sheet itself) holds it for a moment.
namespace {

// Every widget the keyboard enters while it watches, in order.
class FocusTrail : public QObject {
public:
    FocusTrail() { qApp->installEventFilter(this); }
    ~FocusTrail() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            visits << QPointer<QObject>(watched);
            reasons << static_cast<QFocusEvent*>(event)->reason();
        }
        return false;
    }
    int count(const QObject* widget) const { return int(std::count(visits.begin(), visits.end(), widget)); }
    std::string describe() const {
        QStringList names;
        for (qsizetype i = 0; i < visits.size(); ++i) {
            const QObject* w = visits[i];
            names << (w ? QStringLiteral("%1(%2, reason %3)").arg(QString::fromLatin1(w->metaObject()->className()),
                                                                   w->property("text").toString(), QString::number(reasons[i]))
                        : QStringLiteral("<gone>"));
        }
        return names.join(QStringLiteral(" > ")).toStdString();
    }
    QList<QPointer<QObject>> visits;
    QList<int> reasons;
};

// A key typed into the sheet the user is on.
void press(Qt::Key key) {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_TRUE(modal && modal->isVisible());
    QTest::keyClick(modal->windowHandle(), key);
}

// After `key` on the sheet up now, `next` comes up and its default button alone takes the keyboard, once.
template <class Sheet>
void expectHandedOnce(Qt::Key key, const std::function<Sheet*()>& next) {
    FocusTrail trail;
    press(key);
    QPointer<Sheet> sheet;
    ASSERT_TRUE(TestUtil::waitUntil([&] {
        sheet = next();
        return sheet && sheet->updateNowBtn()->hasFocus();
    })) << trail.describe();
    // What the hand-over leaves queued has its turn.
    TestUtil::processEvents();
    TestUtil::processEvents();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->updateNowBtn()->hasFocus());
    EXPECT_EQ(trail.count(sheet->updateNowBtn()), 1) << trail.describe();
    for (const auto& visited : trail.visits) {
        EXPECT_TRUE(qobject_cast<QAbstractButton*>(visited.data())) << "the keyboard rested on something no key acts on: " << trail.describe();
    }
}

TEST_F(UpdateScreensTest, EachUpdateSheetHandsTheKeyboardOnceToItsDefaultButton) {
    QPointer<UpdateReleaseNotesAlert> notes = openDongleReleaseNotes(QStringLiteral("SN-UI-KEYS"));
    ASSERT_TRUE(notes);
    ASSERT_TRUE(TestUtil::waitUntil([&] { return notes && notes->updateNowBtn()->hasFocus(); }));
    // "Update now" by the keyboard: the confirmation replaces the notes.
    expectHandedOnce<UpdateConfirmAlert>(Qt::Key_Return, [this] { return shown<UpdateConfirmAlert>(); });
    // Its way back ("Previous Step", Escape): the notes again.
    expectHandedOnce<UpdateReleaseNotesAlert>(Qt::Key_Escape, [this] { return shown<UpdateReleaseNotesAlert>(); });
    // And on once more.
    expectHandedOnce<UpdateConfirmAlert>(Qt::Key_Return, [this] { return shown<UpdateConfirmAlert>(); });
}

} // namespace
