#pragma once
#include "Dongle/ModelTestFixture.h"

#include "Components/ActivityIndicator.h"
#include "Components/ConnectButton.h"
#include "Components/UnderlineTextArrowButton.h"
#include "Components/MacToggle.h"
#include "Controller/Pairing/Alert/NotSuppotedTextController.h"
#include "Controller/Pairing/NewPairingController.h"
#include "Controller/Pairing/NewPairingDeviceCell.h"
#include "Controller/Pairing/PairedDeviceListCell.h"
#include "Controller/Pairing/PairingPopover.h"
#include "Controller/Pairing/Alert/HeadsetDeleteDeviceTipView.h"
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "DeviceCenter/Headset/Headset_MZK.h"
#include "support/AnimationWait.h"
#include "support/HistoryRows.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#ifndef TARVO_PAIRING_SHOTS_DIR
#define TARVO_PAIRING_SHOTS_DIR "pairing-shots"
#endif

inline QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// The pairing page in a test window on the simulated hardware and the fake clock, with helpers to
// bring up each kind of device, find cards and rows, press their controls and save screenshots.
class PairingTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        MacToggle::lastButtonPressTime().reset();
        PairedDeviceListCell::removeLoadingState();
    }
    void TearDown() override {
        closeSheets();
        delete window;
        window = nullptr;
        page = nullptr;
        advance(0.2);
        ModelTest::TearDown();
    }

    // The window that hosts the page, as the main window does: the page's parent is the host.
    void openPage() {
        window = new QWidget();
        window->resize(900, 720);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new NewPairingController(window);
        layout->addWidget(page);
        window->show();
        TestUtil::processEvents();
        advance(1.0);
    }

    void closeSheets() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(w) && w->isVisible()) w->close();
        }
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        TestUtil::processEvents();
    }

    // --- devices ---
    // A Kivo480 carrying a Dialon (or Parlon3) whose history holds the given entries.
    std::shared_ptr<Headset_JWNKTQ> bringUpJWNKTQ(bool dialon, std::vector<SimHeadsetJWNKTQ::PairedEntry> history, bool multipoint = true) {
        sim3 = std::make_shared<SimHeadsetJWNKTQ>(dialon);
        sim3->history = std::move(history);
        sim3->multipoint = multipoint;
        dongleSim = plug480(sim3, dialon ? "R830" : "R480", dialon ? QStringLiteral("Dialon") : QStringLiteral("Parlon3"), true);
        giveOwnAddress();
        return headsetOf<Headset_JWNKTQ>(dongleSim);
    }
    std::shared_ptr<Headset_MZK> bringUpParlon2(std::vector<SimHeadsetMZK::PairedEntry> history, bool multipoint = true) {
        sim2 = std::make_shared<SimHeadsetMZK>();
        sim2->history = std::move(history);
        sim2->multipoint = multipoint;
        dongleSim = plug480(sim2, "470", QStringLiteral("Parlon2 by Tarvo"), true);
        giveOwnAddress();
        return headsetOf<Headset_MZK>(dongleSim);
    }
    // Each simulated headset its own address (the dongle is found before anything asks for it).
    void giveOwnAddress() {
        link->headsetAddress = QByteArray::fromHex("112233AABB") + QByteArray(1, char(serial));
        link->history.back().address = link->headsetAddress;
    }
    // The headset of the dongle simulated by `simulated`, once it has been created.
    template <class H>
    std::shared_ptr<H> headsetOf(const std::shared_ptr<SimDongle>& simulated) {
        auto find = [this, simulated]() -> std::shared_ptr<Dongle> {
            for (const auto& d : DongleManager::shared().getConnectedDongles())
                if (d->serialNumber() == simulated->serialNumber()) return d;
            return nullptr;
        };
        if (!advanceUntil([&find] { return find() && find()->headset(); })) return nullptr;
        advance(1);
        return std::dynamic_pointer_cast<H>(find()->headset());
    }
    // A Kivo480 without a headset whose own history holds the given entries.
    std::shared_ptr<Dongle480> bringUpKivo480(std::vector<SimHeadsetLink::PairedEntry> history) {
        dongleSim = std::make_shared<SimDongle>(DongleType::Kivo480C, QStringLiteral("K480-%1").arg(++serial));
        link = SimHeadsetLink::install(dongleSim);
        link->bluetoothConnected = false;
        link->acceptSppConnect = false;
        link->history = std::move(history);
        sim.plug(dongleSim);
        if (!advanceUntil([this] { return model<Dongle480>() != nullptr; })) return nullptr;
        advance(1);
        return model<Dongle480>();
    }
    // A Kivo470 carrying a Parlon2.
    std::shared_ptr<Headset_MZK> bringUpKivo470Parlon2(std::vector<SimHeadsetMZK::PairedEntry> history) {
        sim2 = std::make_shared<SimHeadsetMZK>();
        sim2->history = std::move(history);
        dongleSim = std::make_shared<SimDongle>(DongleType::Kivo470A, QStringLiteral("K470-%1").arg(++serial));
        link = SimHeadsetLink::install(dongleSim);
        link->sppOpen = true;
        link->addHeadsetToHistory(QStringLiteral("Parlon2 UC by Tarvo"));
        dongleSim->setHeadset(sim2);
        sim.plug(dongleSim);
        if (!advanceUntil([this] { return model<Dongle470>() && model<Dongle470>()->headset(); }, 15)) return nullptr;
        advance(2);
        return std::dynamic_pointer_cast<Headset_MZK>(model<Dongle470>()->headset());
    }

    // --- the page ---
    NewPairingDeviceCell* card(const std::shared_ptr<DeviceProtocol>& device) const { return page ? page->cardFor(device) : nullptr; }
    // The row of the entry at `address` in `device`'s card's history (empty when none lists it).
    HistoryRow row(const std::shared_ptr<DeviceProtocol>& device, const QString& address) const { return HistoryRows::of(card(device), address); }
    void click(QWidget* w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
        TestUtil::processEvents();
    }
    // The popover shown now, if any.
    QWidget* popover() const { return QApplication::activePopupWidget(); }
    void confirmPopover() {
        auto* tip = PairingPopover::confirmView(popover());
        ASSERT_TRUE(tip);
        click(tip->deleteButton());
    }
    // The message sheet shown now, if any.
    NotSuppotedTextController* message() const {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* m = qobject_cast<NotSuppotedTextController*>(w);
            if (m && m->isVisible()) return m;
        }
        return nullptr;
    }
    template <class T>
    T* sheet() const {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* s = qobject_cast<T*>(w);
            if (s && s->isVisible()) return s;
        }
        return nullptr;
    }

    // Saves a picture of `widget` (the page window unless given) under the build folder.
    void shot(const QString& name, QWidget* widget = nullptr) {
        QWidget* target = widget ? widget : window;
        if (!target) return;
        // Let the cards' and popups' animations (real time) finish first.
        TestUtil::waitForAnimations();
        QDir().mkpath(QStringLiteral(TARVO_PAIRING_SHOTS_DIR));
        target->grab().save(QStringLiteral(TARVO_PAIRING_SHOTS_DIR "/") + name + QStringLiteral(".png"));
    }

    QWidget* window = nullptr;
    NewPairingController* page = nullptr;
    std::shared_ptr<SimHeadsetJWNKTQ> sim3;
    std::shared_ptr<SimHeadsetMZK> sim2;
};
