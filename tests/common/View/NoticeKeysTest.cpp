// What opens a sheet decides whether it is a notice: opened while the application delivers a press
// (a key, a click, a shortcut) it answers that press and takes the next keys at once; opened by what
// the event loop runs by itself (a timer, a queued call, the scheduler's clock) or outside any
// event, it is a notice, and the rest of a burst of keys does not answer it.
#include "Extensions/ViewPopup.h"
#include "Platform/Dispatch.h"
#include "common/View/NoticeKeys.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "support/FakeScheduler.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

enum class Way { keyOnAButton, click, shortcut, queuedCall, qtTimer, schedulerClock, outsideAnyEvent, loopRunInsideAClick };
enum class Kind { alert, popup };

struct Case {
    const char* name;
    Way way;
    bool notice;
};

const Case kCases[] = {
    {"Space on a button", Way::keyOnAButton, false},
    {"a click", Way::click, false},
    {"a shortcut", Way::shortcut, false},
    {"a queued call", Way::queuedCall, true},
    {"a timer", Way::qtTimer, true},
    {"the scheduler's clock", Way::schedulerClock, true},
    {"outside any event", Way::outsideAnyEvent, true},
    {"a queued call run by a loop inside a click", Way::loopRunInsideAClick, true},
};

TEST(NoticeRule, WhatOpensBySelfIsANoticeAndWhatAnswersAPressIsNot) {
    for (Kind kind : {Kind::alert, Kind::popup}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (kind == Kind::alert ? " (alert)" : " (popup)"));
            FakeScheduler clock;
            QWidget screen;
            screen.resize(600, 400);
            auto* button = new QPushButton(QStringLiteral("Open"), &screen);
            screen.show();
            int answers = 0;
            QPointer<QWidget> opened;
            std::function<void()> open = [&] {
                if (kind == Kind::alert) {
                    CustomAlertViewController::Content content;
                    content.tips = QStringLiteral("Update failed");
                    content.cancelBtnCallback = [&answers] { ++answers; };
                    opened = CustomAlertViewController::show(&screen, content);
                    return;
                }
                auto* popup = new QPushButton(QStringLiteral("OK"));
                QObject::connect(popup, &QPushButton::clicked, popup, [&answers, popup] {
                    ++answers;
                    ViewPopup::hide(popup);
                });
                ViewPopup::show(popup, &screen, QSize(200, 100));
                popup->setFocus();
                opened = popup;
            };
            switch (c.way) {
            case Way::keyOnAButton:
            case Way::click:
                QObject::connect(button, &QPushButton::clicked, &screen, open);
                if (c.way == Way::click) {
                    QTest::mouseClick(button, Qt::LeftButton);
                } else {
                    button->setFocus();
                    QTest::keyClick(button, Qt::Key_Space);
                }
                break;
            case Way::shortcut: {
                auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+U")), &screen);
                shortcut->setContext(Qt::ApplicationShortcut);
                QObject::connect(shortcut, &QShortcut::activated, &screen, open);
                // Shortcuts are the active window's keys.
                screen.activateWindow();
                QApplication::setActiveWindow(&screen);
                button->setFocus();
                QTest::keyClick(button, Qt::Key_U, Qt::ControlModifier);
                break;
            }
            case Way::queuedCall:
                QMetaObject::invokeMethod(&screen, open, Qt::QueuedConnection);
                TestUtil::processEvents();
                break;
            case Way::qtTimer:
                QTimer::singleShot(0, &screen, open);
                TestUtil::waitUntil([&opened] { return opened != nullptr; });
                break;
            case Way::schedulerClock:
                Platform::Dispatch::main().after(std::chrono::milliseconds(100), open);
                clock.advance(std::chrono::milliseconds(100));
                break;
            case Way::outsideAnyEvent:
                open();
                break;
            case Way::loopRunInsideAClick:
                QObject::connect(button, &QPushButton::clicked, &screen, [&screen, &open] {
                    QMetaObject::invokeMethod(&screen, open, Qt::QueuedConnection);
                    QCoreApplication::processEvents();
                });
                QTest::mouseClick(button, Qt::LeftButton);
                break;
            }
            ASSERT_TRUE(opened && opened->isVisible());
            EXPECT_EQ(NoticeKeys::isNotice(opened), c.notice);
            // A Return right away: the next deliberate key of an answer, the rest of a burst for a notice.
            QWidget* target = opened->focusWidget() ? opened->focusWidget() : opened.data();
            QTest::keyClick(target, Qt::Key_Return);
            EXPECT_EQ(answers, c.notice ? 0 : 1);
            if (answers == 0) {
                clock.advance(std::chrono::milliseconds(NoticeKeys::kSettleMs));
                if (opened) QTest::keyClick(opened->focusWidget() ? opened->focusWidget() : opened.data(), Qt::Key_Return);
                EXPECT_EQ(answers, 1) << "a Return once it has shown a while";
            }
            clock.advance(std::chrono::milliseconds(ViewPopup::kFadeMs));
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Its owner's word wins over the rule: a notice opened in answer to a press (the session ended, found
// by a request a press sent), an alert opened by itself that is no notice.
TEST(NoticeRule, TheOwnersWordWins) {
    for (const bool notice : {true, false}) {
        FakeScheduler clock;
        QWidget screen;
        screen.resize(600, 400);
        auto* button = new QPushButton(QStringLiteral("Open"), &screen);
        screen.show();
        QPointer<CustomAlertViewController> alert;
        auto open = [&screen, &alert, notice] {
            CustomAlertViewController::Content content;
            content.tips = QStringLiteral("You’re logged in on another device.");
            content.notice = notice;
            alert = CustomAlertViewController::show(&screen, content);
        };
        if (notice) {
            QObject::connect(button, &QPushButton::clicked, &screen, open);
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            open();
        }
        ASSERT_TRUE(alert);
        EXPECT_EQ(NoticeKeys::isNotice(alert), notice);
        alert->reject();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
