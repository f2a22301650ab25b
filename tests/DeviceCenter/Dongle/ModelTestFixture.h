/*
 * Gives tests of the dongle and headset models a simulated setup: SetUp clears stored devices and
 * hooks recorders into the shared notification manager, the Dongle class and the dongle manager,
 * and TearDown unhooks them. A test plugs in a simulated dongle with plug480 or bringUp, moves the
 * fake clock with advance or advanceUntil, then compares the model objects with what the simulated
 * side and the recorders saw. A derived fixture calls ModelTest::SetUp before it plugs anything
 * in.
 */
#pragma once
#include "Components/NotificationManager.h"
#include "DeviceCenter/Device/DeviceCache.h"
#include "DeviceCenter/Dongle/Dongle470.h"
#include "DeviceCenter/Dongle/Dongle480.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Dongle/DongleModels.h"
#include "DeviceCenter/Headset/Headset.h"
#include "Platform/UserDefaults.h"
#include "support/FakeScheduler.h"
#include "support/SimHeadsetJWNKTQ.h"
#include "support/SimHeadsetLink.h"
#include "support/SimHeadsetMZK.h"
#include "support/SimHidBackend.h"
#include "support/TestAccess.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// Records the manager's headset announcements.
class HeadsetRecorder : public DeviceManagerDelegate {
public:
    void didAddDongle(const std::vector<std::shared_ptr<Dongle>>&, const std::shared_ptr<Dongle>&) override {}
    void didRemoveDongle(const std::vector<std::shared_ptr<Dongle>>&, const std::shared_ptr<Dongle>&) override {}
    void didAddHeadset(const std::shared_ptr<Headset>& headset) override { added.push_back(headset); }
    void didRemoveHeadset(const std::shared_ptr<Headset>& headset) override { removed.push_back(headset); }
    // These are strong references, so a recorded headset stays alive as long as the recorder, even
    // after the manager has let go of it.
    std::vector<std::shared_ptr<Headset>> added, removed;
};

// The simulated hardware on the fake clock, the dongle models registered, an empty device cache,
// recorded notifications, SPP error sheets and headset announcements.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::UserDefaults::standard().remove(QStringLiteral("deviceCache"));
        TestAccess::dropSharedDeviceCache();
        registerDongleModels();
        TestAccess::setSink(NotificationManager::shared(),
            [this](const QString& title, const QString&) { notifications << title; });
        Dongle::setSppErrorAlertPresenter([this] { ++alerts; });
        DongleManager::shared().addDelegate(&recorder);
    }
    void TearDown() override {
        // The hooks set in SetUp point into this fixture, while the shared objects outlive it, so
        // each must go before the fixture does. sharedIfCreated can yield null, and then there is
        // no delegate to remove.
        if (auto manager = DongleManager::sharedIfCreated()) manager->removeDelegate(&recorder);
        TestAccess::setSink(NotificationManager::shared(), nullptr);
        Dongle::setSppErrorAlertPresenter(nullptr);
    }

    void advance(double seconds) { SimHidBackend::advance(clock, Platform::seconds(seconds), std::chrono::milliseconds(20)); }
    bool advanceUntil(const std::function<bool()>& done, double limit = 10) {
        return SimHidBackend::advanceUntil(clock, done, Platform::seconds(limit), std::chrono::milliseconds(20));
    }

    template <class T>
    std::shared_ptr<T> model(int index = 0) {
        // Null means either too few connected dongles or a dongle of another class, so a wait can
        // poll this until the model appears.
        const auto dongles = DongleManager::shared().getConnectedDongles();
        if (index >= int(dongles.size())) return nullptr;
        return std::dynamic_pointer_cast<T>(dongles[index]);
    }

    // A Kivo480 whose link carries `headset`, with the headset connected in its history.
    std::shared_ptr<SimDongle> plug480(std::shared_ptr<SimHeadsetEndpoint> headset, QByteArray typeReply, QString name,
                                       bool sppOpen) {
        // The counter rises first, so dongles plugged in one test are K480-1, K480-2 and so on.
        auto kivo = std::make_shared<SimDongle>(DongleType::Kivo480C, QStringLiteral("K480-%1").arg(++serial));
        // Link, type reply, history and headset are all set before plug, so the dongle is complete
        // once it becomes visible. A second call replaces `link`.
        link = SimHeadsetLink::install(kivo);
        link->headsetTypeReply = typeReply;
        link->sppOpen = sppOpen;
        link->addHeadsetToHistory(name);
        kivo->setHeadset(std::move(headset));
        sim.plug(kivo);
        return kivo;
    }

    // Brings up a Kivo480 with its headset created; returns the headset.
    template <class H>
    std::shared_ptr<H> bringUp(std::shared_ptr<SimHeadsetEndpoint> headset, QByteArray typeReply, QString name) {
        dongleSim = plug480(std::move(headset), typeReply, name, true);
        // Looks at the first connected dongle only, for at most 10 fake seconds.
        if (!advanceUntil([this] { return model<Dongle480>() && model<Dongle480>()->headset(); })) return nullptr;
        advance(1);
        return std::dynamic_pointer_cast<H>(model<Dongle480>()->headset());
    }

    FakeScheduler clock;
    SimHidBackend sim;
    HeadsetRecorder recorder;
    QStringList notifications;
    int alerts = 0;
    int serial = 0;
    std::shared_ptr<SimHeadsetLink> link;
    std::shared_ptr<SimDongle> dongleSim;
};
