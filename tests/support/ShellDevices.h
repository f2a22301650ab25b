#pragma once
#include "DeviceCenter/Device/DeviceCache.h"
#include "DeviceCenter/Dongle/Dongle480.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Headset/Headset.h"
#include "support/ShellFixture.h"
#include "support/SimDongle.h"
#include "support/SimHeadsetJWNKTQ.h"
#include "support/SimHeadsetLink.h"
#include "support/SimHeadsetMZK.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTest>
#include <memory>

// The application's window (ShellFixture) on simulated dongles and headsets: plugs them the way a
// user does and waits until the device side has made its models. Plug before `openMain()` to have
// them connected when the main window is built.
class ShellDevicesFixture : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        TestAccess::dropSharedDeviceCache();
    }

    bool advanceUntil(const std::function<bool()>& done, double limit = 10) {
        return SimHidBackend::advanceUntil(clock, done, Platform::seconds(limit), std::chrono::milliseconds(20));
    }
    bool pumpUntil(const std::function<bool()>& done, double fakeLimit = 10) { return pump(done, fakeLimit); }

    // A Kivo480 (or a dongle of another `type`) whose link carries `headset` (none: a dongle alone),
    // with its history entries.
    std::shared_ptr<SimDongle> plugKivo480(std::shared_ptr<SimHeadsetEndpoint> headset, QByteArray typeReply, const QString& name,
                                           std::vector<SimHeadsetLink::PairedEntry> history = {},
                                           DongleType type = DongleType::Kivo480C) {
        auto kivo = std::make_shared<SimDongle>(type, QStringLiteral("K480-%1").arg(++serial));
        link = SimHeadsetLink::install(kivo);
        link->history = std::move(history);
        if (headset) {
            link->headsetTypeReply = typeReply;
            link->sppOpen = true;
            link->headsetAddress = QByteArray::fromHex("112233AABB") + QByteArray(1, char(serial));
            link->addHeadsetToHistory(name);
            link->history.back().address = link->headsetAddress;
            kivo->setHeadset(std::move(headset));
        } else {
            link->bluetoothConnected = false;
            link->acceptSppConnect = false;
        }
        if (beforePlug) beforePlug(*kivo);
        sim.plug(kivo);
        dongleSim = kivo;
        return kivo;
    }
    // The connected dongle simulated by `simulated`, once the device side has it (and its headset,
    // when it has one).
    std::shared_ptr<Dongle> dongleOf(const std::shared_ptr<SimDongle>& simulated, bool withHeadset) {
        auto find = [simulated]() -> std::shared_ptr<Dongle> {
            for (const auto& d : DongleManager::shared().getConnectedDongles())
                if (d->serialNumber() == simulated->serialNumber()) return d;
            return nullptr;
        };
        if (!advanceUntil([&] { return find() && (!withHeadset || find()->headset()); }, 20)) return nullptr;
        advance(1);
        return find();
    }
    // A Kivo480 with a Dialon (or a Parlon3) behind it; the headset once it is made.
    std::shared_ptr<Headset> plugKivo480WithJWNKTQ(bool dialon, std::vector<SimHeadsetJWNKTQ::PairedEntry> history = {},
                                                  bool multipoint = true) {
        simJwn = std::make_shared<SimHeadsetJWNKTQ>(dialon);
        simJwn->history = std::move(history);
        simJwn->multipoint = multipoint;
        auto kivo = plugKivo480(simJwn, dialon ? "R830" : "R480", dialon ? QStringLiteral("Dialon") : QStringLiteral("Parlon3"));
        auto dongle = dongleOf(kivo, true);
        return dongle ? dongle->headset() : nullptr;
    }

    // A top-level window of class T that is shown, if any.
    template <class T>
    static T* shown() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
        }
        for (QWidget* w : QApplication::allWidgets()) {
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
        }
        return nullptr;
    }
    // The window system's close of a shown window (its title bar's close button, Alt+F4).
    static void closeByWindowSystem(QWidget* w) {
        ASSERT_TRUE(w && w->windowHandle());
        QCloseEvent close;
        QCoreApplication::sendEvent(w->windowHandle(), &close);
        TestUtil::processEvents();
    }
    // The pointer moved by the window system to `at` in `w`.
    static void movePointer(QWidget* w, QPoint at) {
        QTest::mouseMove(w, at);
        TestUtil::processEvents();
    }

    int serial = 0;
    // Scripts each dongle of `plugKivo480` before it is plugged (answers it gives from its first request on).
    std::function<void(SimDongle&)> beforePlug;
    std::shared_ptr<SimHeadsetLink> link;
    std::shared_ptr<SimDongle> dongleSim;
    std::shared_ptr<SimHeadsetJWNKTQ> simJwn;
};
