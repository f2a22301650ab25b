#pragma once
// What the sign-in tests share: a shown host window to present the popups over, the fake backend,
// the fake clock with a calendar clock that moves with it, the in-memory keyring and a count of
// "TARVO_UserAuthenticationSucceed".
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Controller/AccountAuthenticate/View/UserAuthentication.h"
#include "Extensions/ViewControllerPopup.h"
#include "support/FakeBackend.h"
#include "support/FakeScheduler.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

class ClickableTextView;
class QAbstractButton;

namespace SignInTest {

// Moves the calendar clock with the fake scheduler's clock.
class FakeWallClock {
public:
    explicit FakeWallClock(FakeScheduler& scheduler);
    ~FakeWallClock();
    QDateTime start() const { return m_start; }

private:
    QDateTime m_start;
};

// Selects the region with this calling code ("86" phone accounts; "1" e-mail accounts).
void selectRegion(const QString& value);

// Types `text` into the input the user sees (its plain or its secure field).
void type(TextInputView* input, const QString& text);
void click(QAbstractButton* button);
// Clicks the link `link` of a clickable text where the user sees it.
void clickLink(ClickableTextView* view, const QString& link);
// The shown text of the error line, or none while it is hidden.
std::optional<QString> shownError(const UserAuthentication& screen);

// Saves `widget` as <shots dir>/<name>.png.
void saveShot(QWidget* widget, const QString& name);

class Screens : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    template <typename T>
    QPointer<T> present(T* screen) {
        EXPECT_TRUE(ViewControllerPopup::presentAsPopupViewController(m_host.get(), screen));
        return QPointer<T>(screen);
    }
    // The popup of class T shown over the host, or none.
    template <typename T>
    T* shown() const {
        for (T* screen : m_host->findChildren<T*>()) {
            if (screen->isVisible()) return screen;
        }
        return nullptr;
    }
    // Waits until `path` has received `count` requests.
    bool waitForRequests(const QString& path, int count);
    // Waits until every answer the backend has written so far has been handled.
    void drainAnswers();
    // Delivers queued work and deletes the popups that closed.
    void flushClosed();

    std::unique_ptr<QWidget> m_host;
    FakeBackend m_backend;
    std::unique_ptr<FakeScheduler> m_clock;
    std::unique_ptr<FakeWallClock> m_wallClock;
    int m_succeeded = 0;
    int m_logouts = 0;
    quint64 m_observer = 0;
    quint64 m_logoutObserver = 0;
};

} // namespace SignInTest
