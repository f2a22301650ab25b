#pragma once
// Every sheet, alert and popup that comes up while it watches, each with the fake time it came up:
// a window-modal sheet (a dialog shown as Qt::Sheet) or a popup on its dimming mask. A window
// system's show (a window restored) is no coming up.
#include "common/View/MaskView.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "support/FakeScheduler.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <vector>

class OpenedSheets : public QObject {
public:
    struct Opened {
        QPointer<QWidget> sheet;
        std::chrono::milliseconds at;
    };
    explicit OpenedSheets(FakeScheduler& clock) : m_clock(clock) { qApp->installEventFilter(this); }
    ~OpenedSheets() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || event->spontaneous()) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w) return false;
        const bool sheet = qobject_cast<QDialog*>(w) && w->windowType() == Qt::Sheet;
        const bool popup = qobject_cast<MaskView*>(w->parentWidget()) != nullptr;
        if (!sheet && !popup) return false;
        for (const Opened& o : opened)
            if (o.sheet == w) return false;
        opened.push_back({w, m_clock.now()});
        return false;
    }
    // The ones still up.
    std::vector<Opened> up() const {
        std::vector<Opened> out;
        for (const Opened& o : opened)
            if (o.sheet && o.sheet->isVisible()) out.push_back(o);
        return out;
    }

    std::vector<Opened> opened;

private:
    FakeScheduler& m_clock;
};

// A key as the user types it into an open sheet or popup: to the control of it that has the keyboard,
// else to the sheet itself.
inline void typeInto(QWidget* sheet, Qt::Key key, bool autoRepeat = false) {
    QWidget* target = QApplication::focusWidget();
    if (!target || (target != sheet && !sheet->isAncestorOf(target))) target = sheet->focusWidget() ? sheet->focusWidget() : sheet;
    if (!autoRepeat) {
        QTest::keyClick(target, key);
        return;
    }
    QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(target, &repeat);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(target, &release);
}

// What a notice holds for `o`, opened without a press a moment ago: the rest of a burst (a Return
// as it shows, a key held down repeating) does not answer it; a Return pressed once it has shown
// a while does. `advance` moves the fake clock (and what runs on it) by milliseconds.
inline void expectANotice(const OpenedSheets::Opened& o, FakeScheduler& clock, const std::function<void(int)>& advance,
                          const std::string& what) {
    using std::chrono::milliseconds;
    const milliseconds settle(CustomAlertViewController::kNoticeSettleMs);
    QPointer<QWidget> sheet = o.sheet;
    ASSERT_TRUE(sheet && sheet->isVisible()) << what;
    ASSERT_LT(clock.now() - o.at, settle) << what << ": found too late to be met by a burst";
    typeInto(sheet, Qt::Key_Return);
    TestUtil::processEvents();
    EXPECT_TRUE(sheet && sheet->isVisible()) << what << ": the burst's Return answered it";
    if (!sheet || !sheet->isVisible()) return;
    advance(int(settle.count()) + 100);
    typeInto(sheet, Qt::Key_Return, true);
    TestUtil::processEvents();
    EXPECT_TRUE(sheet && sheet->isVisible()) << what << ": a held Return's repeat answered it";
    if (!sheet || !sheet->isVisible()) return;
    typeInto(sheet, Qt::Key_Return);
    TestUtil::processEvents();
    advance(400);
    EXPECT_FALSE(sheet && sheet->isVisible()) << what << ": a deliberate Return did not answer it";
}
