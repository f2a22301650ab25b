#pragma once
#include "Components/BatteryLevelView.h"
#include "Components/MacToggle.h"
#include "Components/NetworkMonitor.h"
#include "Components/StateButton.h"
#include "Controller/Device/DeviceDetailViewController.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Device/View/DeviceTile.h"
#include "Controller/Device/View/PanelSupport.h"
#include "DeviceCenter/Dongle/ModelTestFixture.h"
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "DeviceCenter/Headset/Headset_MZK.h"
#include "Manager/TVOTAManager.h"
#include "Network/BackendConfiguration.h"
#include "common/LanguageType.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "common/ViewController/CustomTipsViewController.h"
#include "support/AnimationWait.h"
#include "support/FakeBackend.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

// The devices page in a window of its own, on the simulated hardware, the fake clock and the fake
// backend. Helpers drive the real widgets the way a user does.
class DeviceScreenTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The language is stored with the settings the test program keeps from test to test: each
        // test starts in English and leaves English behind, whichever language it chose.
        LanguageType::setCurrentLanguage(LanguageType::en);
        backend.install();
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
        MacToggle::lastButtonPressTime().reset();
        window = std::make_unique<QWidget>();
        window->resize(1200, 860);
        page = new DeviceViewController(window.get());
        page->setGeometry(window->rect());
        window->show();
        TestUtil::processEvents();
    }
    void TearDown() override {
        if (TVOTAManager::shared().isUpdating()) TVOTAManager::shared().stopOta();
        TestAccess::reset(TVOTAManager::shared());
        window.reset();
        TestUtil::processEvents();
        BackendConfiguration::resetToDefaults();
        ModelTest::TearDown();
        DongleManager::resetShared();
        advance(1);
        TestUtil::processEvents();
        LanguageType::setCurrentLanguage(LanguageType::en);
    }

    // Fake time in small steps with real time for the backend's answers, until `done` holds.
    bool pump(const std::function<bool()>& done, double fakeLimit = 9.0) {
        return TestUtil::pumpUntil([this](double s) { advance(s); }, done, fakeLimit, 0.02, 5);
    }

    // A Kivo480 with a Dialon or a Parlon3 behind it, its headset created and shown on the page.
    std::shared_ptr<Headset_JWNKTQ> bringUpJWNKTQ(bool dialon) {
        simJwn = std::make_shared<SimHeadsetJWNKTQ>(dialon);
        auto headset = bringUp<Headset_JWNKTQ>(simJwn, dialon ? "R830" : "R480",
                                               dialon ? QStringLiteral("Dialon") : QStringLiteral("Parlon3"));
        TestUtil::processEvents();
        return headset;
    }

    // A Kivo470 (or Kivo480) with a Parlon2 behind it.
    std::shared_ptr<Headset_MZK> bringUpParlon2(bool kivo470 = true) {
        simMzk = std::make_shared<SimHeadsetMZK>();
        auto kivo = std::make_shared<SimDongle>(kivo470 ? DongleType::Kivo470A : DongleType::Kivo480C,
                                                QStringLiteral("KP2-%1").arg(++serial));
        link = SimHeadsetLink::install(kivo);
        link->headsetTypeReply = "470";
        // Its own address: the device cache remembers the kind of every address it has seen.
        link->headsetAddress = QByteArray::fromHex("665544DDEEFF");
        link->sppOpen = true;
        link->addHeadsetToHistory(QStringLiteral("Parlon2 UC by Tarvo"));
        kivo->setHeadset(simMzk);
        sim.plug(kivo);
        dongleSim = kivo;
        auto found = [] {
            for (const auto& d : DongleManager::shared().getConnectedDongles()) {
                if (std::dynamic_pointer_cast<Headset_MZK>(d->headset())) return true;
            }
            return false;
        };
        if (!advanceUntil(found, 40)) return nullptr;
        advance(15);
        TestUtil::processEvents();
        for (const auto& d : DongleManager::shared().getConnectedDongles()) {
            if (auto h = std::dynamic_pointer_cast<Headset_MZK>(d->headset())) return h;
        }
        return nullptr;
    }

    template <class T>
    T* tile(int index) {
        if (index < 0 || index >= int(page->tiles().size())) return nullptr;
        return qobject_cast<T*>(page->tiles()[std::size_t(index)]);
    }

    // Opens the settings page by clicking the tile's picture.
    DeviceDetailViewController* openDetail(int tileIndex) {
        auto* t = tile<DeviceTile>(tileIndex);
        if (!t) return nullptr;
        QTest::mouseClick(t->mainImageButton(), Qt::LeftButton);
        TestUtil::processEvents();
        return detail();
    }
    DeviceDetailViewController* detail() const {
        const auto pages = window->findChildren<DeviceDetailViewController*>();
        for (auto* p : pages) {
            if (p->isVisible()) return p;
        }
        return nullptr;
    }
    // Lets the page's first reads and look-ups land.
    void settle(double seconds = 2.0) {
        TestUtil::runClock([this](double s) { advance(s); }, seconds, 0.02, 5);
    }

    // Picks an item of a pop-up through its list, as a user does.
    static void choose(QComboBox* popup, int index) {
        popup->showPopup();
        QAbstractItemView* view = popup->view();
        const QModelIndex item = view->model()->index(index, popup->modelColumn(), view->rootIndex());
        view->scrollTo(item);
        const QPoint at = view->visualRect(item).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        TestUtil::processEvents();
        if (view->isVisible()) popup->hidePopup();
    }
    // Clicks a switch and waits until its move has ended (its change is reported then).
    void flip(MacToggle* toggle) {
        MacToggle::lastButtonPressTime().reset();
        QTest::mouseClick(toggle, Qt::LeftButton);
        advance((MacToggle::kAnimationMs + 50) / 1000.0);
        TestUtil::processEvents();
    }
    static void click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton);
        TestUtil::processEvents();
        // Closed pages go now, as they would before the next click of a user.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static StateButton::ButtonState stateOf(StateButton* button) { return button->buttonState(); }

    // The headset's set requests (class 1) since `from`, as tags.
    std::vector<quint32> jwnSets(std::size_t from = 0) const {
        std::vector<quint32> tags;
        for (std::size_t i = from; i < simJwn->seen.size(); ++i) {
            if (simJwn->seen[i].tag1 == 1) tags.push_back(simJwn->seen[i].tag2);
        }
        return tags;
    }
    std::vector<quint16> mzkTags(std::size_t from = 0) const {
        std::vector<quint16> tags;
        for (std::size_t i = from; i < simMzk->seen.size(); ++i) tags.push_back(simMzk->seen[i].tag);
        return tags;
    }
    // The dongle's set requests (class 16) since the records were cleared.
    std::vector<quint32> dongleSets() const {
        std::vector<quint32> tags;
        for (const auto& r : dongleSim->dongleRequests()) {
            if (r.tag1 == 16) tags.push_back(r.tag2);
        }
        return tags;
    }

    CustomAlertViewController* alert() const {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* a = qobject_cast<CustomAlertViewController*>(w); a && a->isVisible()) return a;
        }
        return window->findChild<CustomAlertViewController*>();
    }
    static QString tipShown() {
        auto& tips = CustomTipsViewController::shared();
        if (tips.isShowingMessage()) return tips.messageLabel()->text();
        return tips.messageQueue().isEmpty() ? QString() : tips.messageQueue().front();
    }

    // Screenshots go under the build folder for review.
    void screenshot(const QString& name, QWidget* what = nullptr) {
        const QString dir = QStringLiteral(TARVO_DEVICE_UI_SHOTS);
        QDir().mkpath(dir);
        // Popups fade in; the picture shows them once they are fully there.
        TestUtil::waitForAnimations();
        (what ? what : window.get())->grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png"));
    }

    FakeBackend backend;
    std::unique_ptr<QWidget> window;
    DeviceViewController* page = nullptr;
    std::shared_ptr<SimHeadsetJWNKTQ> simJwn;
    std::shared_ptr<SimHeadsetMZK> simMzk;
};
