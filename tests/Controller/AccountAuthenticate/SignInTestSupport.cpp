/*
 * Drives the sign-in screens as a user would and gives each test the same surroundings to run them
 * in. Screens::SetUp sets the region, the fake backend, an empty keyring, a fake scheduler with a
 * calendar clock tied to it, and a shown host; the free functions then type, click and read what
 * the popups on that host show. Sign-in and logout notifications end up in two counters. Region,
 * settings and keyring are shared by the whole process, so they are reset around each test.
 * TearDown takes things down in an order that matters: observers, host, stored count-downs, then
 * the clocks.
 */
#include "SignInTestSupport.h"

#include "Components/ClickableTextView.h"
#include "Components/CursorTextView.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Network/NetworkManager.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Platform/WallClock.h"
#include "common/GlobalVar.h"
#include "support/InMemorySecretStore.h"
#include "support/TestUtil.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

namespace SignInTest {

// Calendar time is the start plus what the scheduler has advanced since this object was made:
// after advance(20s) the clock reads 09:00:20. The source holds copies of the start and origin but
// a pointer to the scheduler, which must therefore outlive this object.
FakeWallClock::FakeWallClock(FakeScheduler& scheduler)
    : m_start(QDateTime(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC)) {
    const qint64 origin = scheduler.now().count();
    FakeScheduler* s = &scheduler;
    const QDateTime start = m_start;
    Platform::WallClock::setSource([s, origin, start]() { return start.addMSecs(s->now().count() - origin); });
}

// Replacing the source drops its pointer to the scheduler.
FakeWallClock::~FakeWallClock() { Platform::WallClock::setSource({}); }

// The first region with this value is taken. An unknown value fails the test but does not stop it,
// and the earlier selection stays.
void selectRegion(const QString& value) {
    for (const OVRegionModel& region : GlobalVar::shareInstance().regionModes()) {
        if (region.value == value) {
            GlobalVar::shareInstance().setSelectedRegion(region);
            return;
        }
    }
    ADD_FAILURE() << "no region " << value.toStdString();
}

// The text goes in as key events, so the field's own filters and length limits apply. Nothing is
// cleared first: typing "1" into "abcdefgh" gives "abcdefgh1".
void type(TextInputView* input, const QString& text) {
    QLineEdit* field = input->isSecureInput() ? input->secureTextField() : input->textField();
    for (const QChar c : text) {
        // Keys beyond ASCII arrive as text, as an input method delivers them.
        if (c.unicode() < 0x80) QTest::keyClicks(field, QString(c));
        else QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

void clickLink(ClickableTextView* view, const QString& link) {
    CursorTextView* text = view->textView();
    const int at = text->document()->toPlainText().indexOf(link);
    ASSERT_GE(at, 0) << link.toStdString();
    QTextCursor cursor(text->document());
    // Aims at the middle of the first occurrence: a link of 14 characters found at 20 is clicked
    // at position 27.
    cursor.setPosition(at + static_cast<int>(link.size()) / 2);
    // cursorRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // text view itself.
    const QPoint point = text->cursorRect(cursor).center();
    QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::NoModifier, point);
}

std::optional<QString> shownError(const UserAuthentication& screen) {
    // isHidden() looks at the label's own flag, whether or not the windows around it are shown.
    if (screen.errorTipLabel()->isHidden()) return std::nullopt;
    return screen.errorTipLabel()->text();
}

void saveShot(QWidget* widget, const QString& name) {
    const QString dir = QStringLiteral(TARVO_SIGNIN_SHOTS_DIR);
    QDir().mkpath(dir);
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void Screens::SetUp() {
    // Both lookup services point at the local machine, so no test asks a real one for its region.
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:1"));
    GlobalVar::setGeoIpServices(nowhere, nowhere);
    if (!Platform::UserDefaults::standard().contains(QStringLiteral("global.region")))
        Platform::UserDefaults::standard().setValue(QStringLiteral("global.region"), QStringLiteral("86"));
    selectRegion(QStringLiteral("86"));
    m_backend.install();
    InMemorySecretStore::shared().setAvailable(true);
    InMemorySecretStore::shared().clear();
    UserStore::clearUserDataForLogout();
    m_clock = std::make_unique<FakeScheduler>();
    m_wallClock = std::make_unique<FakeWallClock>(*m_clock);
    m_host = std::make_unique<QWidget>();
    m_host->setObjectName(QStringLiteral("host"));
    m_host->resize(1100, 800);
    // The "#host" selector keeps the background on the host; a bare rule would pass down to the
    // popups.
    m_host->setStyleSheet(QStringLiteral("#host { background: #1E1E1E; }"));
    m_host->setAutoFillBackground(true);
    m_host->show();
    auto& center = Platform::NotificationCenter::defaultCenter();
    // The handler captures this fixture, so TearDown must remove it by the number kept here.
    m_observer = center.addObserver(AuthNotificationName::authSucceed(), nullptr, [this](const Platform::Notification& n) {
        EXPECT_FALSE(n.object.has_value());
        ++m_succeeded;
    });
    m_logoutObserver = center.addObserver(QStringLiteral("TARVO_Logout"), nullptr, [this](const Platform::Notification&) { ++m_logouts; });
}

void Screens::TearDown() {
    auto& center = Platform::NotificationCenter::defaultCenter();
    center.removeObserver(m_observer);
    center.removeObserver(m_logoutObserver);
    // The host takes the popups still open with it while both clocks are in place, so no screen
    // outlives the time source it counts by.
    m_host.reset();
    TestUtil::processEvents();
    // Count-downs of one test must not reach the next.
    for (const QString& key : Platform::UserDefaults::standard().allKeys()) {
        if (key.endsWith(QLatin1String("lastTime")) || key.endsWith(QLatin1String("lastCountdown")))
            Platform::UserDefaults::standard().remove(key);
    }
    // The calendar clock goes before the scheduler its source points to.
    m_wallClock.reset();
    m_clock.reset();
    UserStore::clearUserDataForLogout();
}

// Counts are totals since the requests were last cleared, so a caller in a loop passes the earlier
// count plus one.
bool Screens::waitForRequests(const QString& path, int count) {
    return TestUtil::waitUntil([&] { return m_backend.requestCount(path) >= count; });
}

// The first pass runs queued closings. Deferred deletions have to be sent by name, as
// processEvents() alone does not reliably deliver them here, and the last pass handles what the
// deletions queued.
void Screens::flushClosed() {
    TestUtil::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TestUtil::processEvents();
}

void Screens::drainAnswers() { EXPECT_TRUE(TestUtil::waitForAnswers()); }

} // namespace SignInTest
