/*
 * Runs the firmware checks of a simulated dongle and its headset against a fake backend, and looks
 * at the query sent, the answer stored with the device, the notification raised and the lines
 * logged. DongleUpdate and HeadsetUpdate wrap a device for these checks and read their answers
 * from storage tied to that device. Two clocks are involved: backend replies take real time, while
 * the simulated link runs on a fake clock, so waiting for a check has to move both. The log tests
 * make their line collector before the request, so that it sees the lines written on the way.
 */
#include "DeviceCenter/Dongle/ModelTestFixture.h"

#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "DeviceCenter/Device/DeviceUpdateStorage.h"
#include "DeviceCenter/Device/DongleUpdate.h"
#include "DeviceCenter/Device/HeadsetUpdate.h"
#include "DeviceCenter/Device/UpdateNotification.h"
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "Network/BackendConfiguration.h"
#include "Platform/Dispatch.h"
#include "support/LoggedLines.h"
#include "common/GlobalVar.h"
#include "support/FakeBackend.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"

#include <QJsonObject>

namespace {

// Dongle and headset checks ask the same path and differ only in their query, so a reply scripted
// for it answers both.
const QString kLatest = QStringLiteral("/app/firmware/latest");

// The update checks of a Kivo480 with its Dialon against the fake backend.
class UpdateDeviceChecksTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        backend.install();
        TestAccess::reset(UpdateNotification::shared());
        TestAccess::setAuthorizer(UpdateNotification::shared(),
            [](std::function<void(bool)> answer) { Platform::Dispatch::main().async([answer] { answer(true); }); });
        TestAccess::setSink(NotificationManager::shared(), [this](const QString&, const QString& text) { shown << text; });
        // Comes last, so the headset is brought up with the fake backend and the notification
        // hooks already in place.
        dialon = bringUp<Headset_JWNKTQ>(std::make_shared<SimHeadsetJWNKTQ>(true), "R830", QStringLiteral("Dialon"));
    }
    void TearDown() override {
        TestAccess::reset(UpdateNotification::shared());
        BackendConfiguration::resetToDefaults();
        ModelTest::TearDown();
        // The shared manager outlives a test, so it is dropped here. The second that follows lets
        // what is still due on the fake clock, and the events already queued, run now and not in
        // the next test.
        DongleManager::resetShared();
        advance(1);
        TestUtil::processEvents();
    }
    // Runs one check to its end and returns what the completion received. The callback writes to
    // locals of this method, so the wait below must see it done before returning.
    std::optional<UpdateInfo> check(DeviceUpdateProtocol& item) {
        bool done = false;
        std::optional<UpdateInfo> got;
        item.getUpdateInfo([&](std::optional<UpdateInfo> info) {
            done = true;
            got = std::move(info);
        });
        // The backend answers in real time; the dongle on the fake clock.
        for (int i = 0; i < 400 && !done; ++i) {
            TestUtil::waitUntil([&] { return done; }, 5);
            advance(0.05);
        }
        EXPECT_TRUE(done);
        advance(1.1);  // a raised notification shows a second later
        return got;
    }
    // For firmware the server's currentLatest flag decides, not a comparison of versions: the
    // version is 9.9.9 in either case, and with the flag true the device still counts as up to
    // date.
    static QJsonObject record(bool currentLatest) {
        return {{QStringLiteral("versionName"), QStringLiteral("9.9.9")},
                {QStringLiteral("url"), QStringLiteral("https://example.com/fw.bin")},
                {QStringLiteral("currentLatest"), currentLatest}};
    }

    FakeBackend backend;
    std::shared_ptr<Headset_JWNKTQ> dialon;
    QStringList shown;
};

TEST_F(UpdateDeviceChecksTest, DongleCheckSendsItsInputsAndStoresTheAnswer) {
    auto dongle = model<Dongle480>();
    ASSERT_TRUE(dongle);
    auto item = DongleUpdate::of(dongle);
    backend.setEnvelope(kLatest, 0, QStringLiteral("success"), record(false));
    const auto got = check(*item);
    ASSERT_TRUE(got);
    const auto request = backend.lastRequest(kLatest);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->queryValue(QStringLiteral("productType")), QStringLiteral("8"));
    EXPECT_FALSE(request->queryValue(QStringLiteral("versionName")).isEmpty());
    const auto region = GlobalVar::shareInstance().selectedRegion();
    // Without a selected region the parameter is compared with the empty text, so the expected
    // value depends on the region in force and is read at this point.
    EXPECT_EQ(request->queryValue(QStringLiteral("regionId")), region ? region->value : QString())
        << "the selected region, or the empty text without one";
    EXPECT_FALSE(item->deviceUpdateViewModel()->isLatestVersion());
    EXPECT_FALSE(DongleUpdate::of(dongle)->deviceUpdateViewModel()->isLatestVersion()) << "stored on the dongle itself";
    EXPECT_EQ(shown, QStringList{QStringLiteral("There is an update available for your device")});

    // A later failure keeps the known answer; a later empty success (the package withdrawn) clears it.
    backend.setEnvelope(kLatest, 500, QStringLiteral("busy"));
    // The backend refuses this check, yet the completion receives the stored 9.9.9, so a caller
    // cannot tell a fresh answer from a kept one by the value alone.
    EXPECT_EQ(check(*item)->versionName, QStringLiteral("9.9.9"));
    EXPECT_FALSE(item->deviceUpdateViewModel()->isLatestVersion());
    backend.setEnvelope(kLatest, 0, QStringLiteral("success"));
    EXPECT_FALSE(check(*item));
    EXPECT_FALSE(item->updateInfo());
    EXPECT_TRUE(item->deviceUpdateViewModel()->isLatestVersion());
    // Three checks have run by now, and only the first one raised a notification.
    EXPECT_EQ(shown.size(), 1) << "once per run";
}

TEST_F(UpdateDeviceChecksTest, HeadsetCheckUsesItsTypeVersionAndAddress) {
    ASSERT_TRUE(dialon);
    auto item = HeadsetUpdate::of(dialon);
    backend.setEnvelope(kLatest, 0, QStringLiteral("success"), record(true));
    ASSERT_TRUE(check(*item));
    const auto request = backend.lastRequest(kLatest);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->queryValue(QStringLiteral("productType")), QStringLiteral("5"));
    // The address goes out in upper case with colons between its bytes.
    EXPECT_EQ(request->queryValue(QStringLiteral("bdAddr")), QStringLiteral("11:22:33:AA:BB:CC"));
    // The record names version 9.9.9, but its flag says the current firmware is the latest, so no
    // update is offered and no notification appears.
    EXPECT_TRUE(item->deviceUpdateViewModel()->isLatestVersion());
    EXPECT_EQ(item->deviceUpdateViewModel()->deviceName(), QStringLiteral("Dialon"));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(UpdateDeviceChecksTest, BetaQueries) {
    auto item = HeadsetUpdate::of(dialon);
    const QString existPath = QStringLiteral("/app/firmware/beta/exist");
    // The result of this query is a bare boolean and not a record.
    backend.setEnvelope(existPath, 0, QStringLiteral("success"), true);
    bool done = false;
    bool exists = false;
    item->getBetaExistInfo([&](bool b) {
        done = true;
        exists = b;
    });
    // Waits on both clocks in the way check does; the beta package queries further down are waited
    // for in real time alone.
    for (int i = 0; i < 400 && !done; ++i) {
        TestUtil::waitUntil([&] { return done; }, 5);
        advance(0.05);
    }
    ASSERT_TRUE(done);
    EXPECT_TRUE(exists);
    // The answer is also kept with the headset, so it can be read later without another request.
    EXPECT_EQ(item->exitBetaVersion(), true);

    const QString betaPath = QStringLiteral("/app/firmware/beta/latest");
    backend.setEnvelope(betaPath, 0, QStringLiteral("success"), record(false));
    done = false;
    std::optional<UpdateInfo> beta;
    item->getBetaUpdateInfo(QStringLiteral("BETA-CODE"), [&](std::optional<UpdateInfo> info) {
        done = true;
        beta = info;
    });
    ASSERT_TRUE(TestUtil::waitUntil([&] { return done; }));
    ASSERT_TRUE(beta);
    EXPECT_EQ(backend.lastRequest(betaPath)->queryValue(QStringLiteral("secretKey")), QStringLiteral("BETA-CODE"));
    EXPECT_FALSE(item->updateInfo()) << "a beta package is handed on, never stored";

    backend.setEnvelope(betaPath, 10001, QStringLiteral("wrong code"));
    done = false;
    item->getBetaUpdateInfo(QStringLiteral("WRONG"), [&](std::optional<UpdateInfo> info) {
        done = true;
        beta = info;
    });
    ASSERT_TRUE(TestUtil::waitUntil([&] { return done; }));
    // The variable still held the package from the accepted code, so its being empty shows that
    // the refusal handed on nothing in its place.
    EXPECT_FALSE(beta);
}

// A refused firmware check logs the refusal's code and the length of the server's message, never
// its words: not what the request sent that it echoes (the beta key, the access token), nor an address.
TEST_F(UpdateDeviceChecksTest, ARefusedCheckLogsTheServersMessageWithoutTheRequestsSecrets) {
    // With a token saved, the firmware request carries it in its header, and the responder below
    // puts it into the refusal's message. That gives the log something it must not show.
    ASSERT_TRUE(UserStore::saveToken(FakeBackend::defaultToken()));
    backend.scriptSecrets();
    backend.setResponder(kLatest, [](const FakeBackend::RecordedRequest& request) -> std::optional<FakeBackend::Reply> {
        return FakeBackend::envelope(40001, QStringLiteral("No firmware for token ") + QString::fromUtf8(request.header("token")));
    });
    LoggedLines everything;
    // Logs the user out through a destructor, because a failed ASSERT leaves the test early and
    // the saved token would otherwise stay for the tests after it.
    struct Restore {
        ~Restore() { UserStore::clearUserDataForLogout(); }
    } restore;
    auto headset = HeadsetUpdate::of(dialon);
    bool done = false;
    // The space, the slash and the plus sign in this key change their form when it is put into a
    // query or into JSON, so a search for the plain text alone could miss it.
    headset->getBetaUpdateInfo(QStringLiteral("simbeta 7Q/+"), [&](std::optional<UpdateInfo>) { done = true; });
    ASSERT_TRUE(TestUtil::waitUntil([&] { return done; }));
    auto dongle = DongleUpdate::of(model<Dongle480>());
    check(*dongle);
    const auto failures = [&] { return everything.lines().filter(QStringLiteral("请求失败: ")); };
    // Two failure lines are due, one from the beta query and one from the dongle's check. The wait
    // covers lines that arrive after the completions have run.
    ASSERT_TRUE(TestUtil::waitUntil([&] { return failures().size() >= 2; })) << everything.joined().toStdString();
    const QString all = failures().join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("responseError(code: 30001, msg: <text, "))) << all.toStdString();
    // Rebuilt with the same token to get the expected count: the 22 characters before the token
    // plus the token's own length.
    const QString firmwareMessage = QStringLiteral("No firmware for token ") + FakeBackend::defaultToken();
    EXPECT_TRUE(all.contains(QStringLiteral("responseError(code: 40001, msg: <text, %1 characters>)").arg(firmwareMessage.size()))) << all.toStdString();
    // The reply shows the keys the application reads; every other key (the addresses in every form,
    // the echoed request line, the credential keys, the e-mail address) is only counted.
    const QString logged = everything.joined();
    for (const char* shape : {"\"<1 other key>\":null", "\"code\":30001"})
        EXPECT_TRUE(logged.contains(QLatin1String(shape))) << shape << "\n" << logged.toStdString();
    // The key in pieces: its first word, then the part with the slash as it is, percent-encoded
    // and escaped as in JSON.
    const QStringList betaKey{QStringLiteral("simbeta"), QStringLiteral("7Q/+"), QStringLiteral("7Q%2F"), QStringLiteral("7Q\\/")};
    for (const QString& secret : FakeBackend::secretsHandedOut() + betaKey + QStringList{FakeBackend::defaultToken()}) {
        EXPECT_FALSE(all.contains(secret)) << secret.toStdString();
        // Letter case is ignored here, since an address or an encoded character may be logged in
        // the other case.
        EXPECT_FALSE(logged.contains(secret, Qt::CaseInsensitive)) << secret.toStdString();
    }
}

// A refusal's code longer than an envelope code carries data: the failure line shows its length only.
TEST_F(UpdateDeviceChecksTest, ARefusalsCodeLongerThanACodeIsLoggedByItsShape) {
    // The code has 13 digits and the message 7 characters, which are the two lengths expected in
    // the failure line. The digits themselves must not appear in the whole log, not only in that
    // line.
    backend.setEnvelope(kLatest, 4479460958123, QStringLiteral("refused"));
    LoggedLines everything;
    auto dongle = DongleUpdate::of(model<Dongle480>());
    check(*dongle);
    const auto failures = [&] { return everything.lines().filter(QStringLiteral("请求失败: ")); };
    ASSERT_TRUE(TestUtil::waitUntil([&] { return !failures().isEmpty(); })) << everything.joined().toStdString();
    EXPECT_TRUE(failures().join(QLatin1Char('\n')).contains(QStringLiteral("responseError(code: <number, 13 characters>, msg: <text, 7 characters>)")))
        << everything.joined().toStdString();
    EXPECT_FALSE(everything.joined().contains(QStringLiteral("4479460958123"))) << everything.joined().toStdString();
}

TEST_F(UpdateDeviceChecksTest, StoredAnswersDieWithTheDevice) {
    // The item is held to the end of the test while the headset goes, which shows that it does not
    // keep its device alive.
    auto item = HeadsetUpdate::of(dialon);
    UpdateInfo info;
    info.currentLatest = false;
    item->setUpdateInfo(info);
    item->setExitBetaVersion(true);
    EXPECT_EQ(item->exitBetaVersion(), true);
    EXPECT_TRUE(DeviceUpdateStorage::shared().updateInfo(dialon));
    const QString address = dialon->bluetoothAddress();
    // Only a weak reference is left to watch the headset by. The fixture's own pointer is released
    // next, since it would keep the object and its answers.
    std::weak_ptr<Headset_JWNKTQ> weak = dialon;
    dialon.reset();
    recorder.added.clear();   // the announcements would keep the headset alive
    // With Bluetooth reported as gone, the dongle lets go of its headset; the three seconds that
    // follow give it the time to do so.
    link->pushBluetoothStatus(false);
    advance(3);
    // The departure was announced with the headset itself, so that record also holds a reference
    // and is cleared only after the announcement has come.
    recorder.removed.clear();
    advance(1);
    // An ASSERT, because the empty answers below would prove nothing about a headset that is still
    // alive.
    ASSERT_TRUE(weak.expired()) << "the headset outlived its link";
    EXPECT_FALSE(item->updateInfo());
    EXPECT_FALSE(item->exitBetaVersion());

    // The same headset found again is a new object and starts without the answers of the one gone.
    link->pushBluetoothStatus(true);
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle480>()->headset() != nullptr; }));
    const auto again = model<Dongle480>()->headset();
    // The address is equal, so the missing answers below show that they belong to the device
    // object and are not looked up by address.
    EXPECT_EQ(again->bluetoothAddress(), address);
    EXPECT_FALSE(DeviceUpdateStorage::shared().updateInfo(again));
    EXPECT_FALSE(DeviceUpdateStorage::shared().exitBetaVersion(again));
    EXPECT_FALSE(DeviceUpdateStorage::shared().hasAnswer(again));
    EXPECT_FALSE(HeadsetUpdate::of(again)->updateInfo());
}

// These are the numbers the backend is asked with, not those the device cache stores: MZK is 10
// here and 1 there. The two 480 dongles share 8, while the 470 ones differ. An Invalid headset has
// no number at all.
TEST_F(UpdateDeviceChecksTest, ProductTypes) {
    EXPECT_EQ(DongleUpdate::productType(DongleType::Kivo470A), 7);
    EXPECT_EQ(DongleUpdate::productType(DongleType::Kivo470C), 9);
    EXPECT_EQ(DongleUpdate::productType(DongleType::Kivo480A), 8);
    EXPECT_EQ(DongleUpdate::productType(DongleType::Kivo480C), 8);
    EXPECT_EQ(HeadsetUpdate::productType(HeadsetType::MZK), 10);
    EXPECT_EQ(HeadsetUpdate::productType(HeadsetType::JWN), 11);
    EXPECT_EQ(HeadsetUpdate::productType(HeadsetType::KTQ), 5);
    EXPECT_FALSE(HeadsetUpdate::productType(HeadsetType::Invalid));
}

} // namespace

// An update check's answer is logged with its versions and flags; its release notes and remark only
// by their length, whatever address they hold and however it is written (hard-wrapped at a line
// break, with entities, a host and port with a query and no path).
TEST_F(UpdateDeviceChecksTest, AnAnswerLogsItsVersionsAndOnlyTheLengthOfItsNotes) {
    QJsonObject answer = record(false);
    // The line break falls inside the first address, so its second half no longer looks like part
    // of one. That half is what the check at the end looks for, as a filter that stops at white
    // space would leave it in the log.
    answer.insert(QStringLiteral("updateDesc"), QStringLiteral("Fixes pairing.\nGet it at https://dl.example/fw?tk=Rq8\nVw3Zp now, or "
                                                              "&lt;a href=&quot;https&#x3A;&#x2F;&#x2F;dl.example&#x2F;x?tk=Mn4Bc7&quot;&gt;"));
    answer.insert(QStringLiteral("remark"), QStringLiteral("mirror dl.example:8443?tk=Yh6Gd2"));
    // The path has three segments, the last ending in .bin, so the log shows the host, that count
    // and the extension. The middle segment and the query are left out.
    answer.insert(QStringLiteral("url"), QStringLiteral("https://dl.example/fw/a7c9e2f4d1/Kivo480.bin?tk=Pw5Lz1"));
    backend.setEnvelope(kLatest, 0, QStringLiteral("success"), answer);
    // Collects only the lines with this text, so the request's own log lines do not count in the
    // wait below.
    LoggedLines lines(QStringLiteral("device.getUpdateInfo "));
    // The answer as the screens that asked for it log it.
    const auto got = check(*DongleUpdate::of(model<Dongle480>()));
    ASSERT_TRUE(got);
    DeviceUpdateProtocol::logUpdateAnswer(QStringLiteral("<Dongle Kivo480>"), got);
    ASSERT_TRUE(TestUtil::waitUntil([&] { return lines.size() >= 1; }));
    const QString log = lines.joined();
    for (const char* kept : {"\"versionName\":\"9.9.9\"", "\"currentLatest\":false", "\"updateDesc\":\"<text, ",
                             "\"url\":\"https://dl.example/<3 segments>.bin\""})
        EXPECT_TRUE(log.contains(QLatin1String(kept))) << kept << "\n" << log.toStdString();
    // Each piece comes from a different place in the answer: the notes after the line break, the
    // address written with entities, the remark, the url's path and the url's query. A piece found
    // in the log therefore tells which form got through.
    for (const char* secret : {"Vw3Zp", "Mn4Bc7", "Yh6Gd2", "a7c9e2f4d1", "Pw5Lz1"}) EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;
}
