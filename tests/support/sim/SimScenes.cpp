#include "support/sim/SimScenes.h"

#include "Controller/AccountAuthenticate/Model/User.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "DeviceCenter/Device/DongleUpdate.h"
#include "DeviceCenter/Device/HeadsetUpdate.h"
#include "DeviceCenter/TarvoProtocol/SettingEnumerations.h"
#include "Manager/SoftwareUpdateManager.h"
#include "support/FakeBackend.h"
#include "support/LogMarkers.h"
#include "support/SimDongle.h"
#include "support/SimHeadsetJWNKTQ.h"
#include "support/SimHeadsetLink.h"
#include "support/SimHeadsetMZK.h"
#include "support/SimHidBackend.h"
#include "support/SignedPackages.h"
#include "support/SimUpgradeBridge.h"
#include "support/TestAccess.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

SimScene::SimScene() : later(std::make_unique<QObject>()) {}
SimScene::~SimScene() = default;

namespace {

using Reply = FakeBackend::Reply;
using Request = FakeBackend::RecordedRequest;

const QString kReleaseNotes = QStringLiteral("- Clearer voice in noisy rooms\n- Longer battery life\n- Fixes for the busylight");

// One firmware package on offer: for this product type, at this address, with these notes.
struct FirmwareOffer {
    int productType = 0;
    QString url;
    QString notes = kReleaseNotes;
};

// The update answers of every scene: the offered firmware for its product types (until the device
// runs it), "up to date" for everything else; the application is up to date unless offered.
void publishUpdates(FakeBackend& backend, const std::vector<FirmwareOffer>& offers, const std::optional<QString>& applicationUrl) {
    const qint64 length = SimScenes::packageImage().size();
    backend.setResponder(QStringLiteral("/app/firmware/latest"), [offers, length](const Request& request) -> std::optional<Reply> {
        const int type = request.parameter(QStringLiteral("productType")).toInt();
        const QString running = request.parameter(QStringLiteral("versionName"));
        for (const FirmwareOffer& offer : offers) {
            if (offer.productType != type || running.contains(SimScenes::kFirmwareVersion)) continue;
            return FakeBackend::envelope(0, QStringLiteral("success"),
                                         QJsonObject{{QStringLiteral("id"), QStringLiteral("fw-sim-%1").arg(type)},
                                                     {QStringLiteral("productType"), type},
                                                     {QStringLiteral("versionName"), SimScenes::kFirmwareVersion},
                                                     {QStringLiteral("url"), offer.url},
                                                     {QStringLiteral("fileLength"), length},
                                                     {QStringLiteral("updateDesc"), offer.notes},
                                                     {QStringLiteral("remark"), offer.notes},
                                                     {QStringLiteral("currentLatest"), false}});
        }
        return FakeBackend::envelope(0, QStringLiteral("success"),
                                     QJsonObject{{QStringLiteral("productType"), type},
                                                 {QStringLiteral("versionName"), running},
                                                 {QStringLiteral("currentLatest"), true}});
    });
    // The release record carries every field the application reads: an up-to-date one names the
    // running version.
    const QString notes = QStringLiteral("Faster start and a new look.");
    const bool offered = applicationUrl.has_value();
    const QJsonObject application{{QStringLiteral("name"), QStringLiteral("Tarvo Studio")},
                                  {QStringLiteral("os"), 1},
                                  {QStringLiteral("version"), offered ? 9900 : 100},
                                  {QStringLiteral("versionName"), offered ? SimScenes::kApplicationVersion
                                                                          : SoftwareUpdateManager::shared().runningVersion()},
                                  {QStringLiteral("url"), applicationUrl.value_or(QString())},
                                  {QStringLiteral("fileLength"), offered ? SimScenes::applicationPackage().size() : 0},
                                  {QStringLiteral("remark"), offered ? notes : QString()},
                                  {QStringLiteral("updateDesc"), offered ? notes : QString()}};
    backend.setEnvelope(QStringLiteral("/app/homePage/pcVersion"), 0, QStringLiteral("success"), application);
}

// The device answers the new version once it has restarted into it.
void reportsNewVersionAfterRestart(SimUpgradeBridge& bridge, std::function<void()> takeNewVersion) {
    auto& target = bridge.target();
    target.onDisappear = [leave = target.onDisappear, takeNewVersion] {
        takeNewVersion();
        if (leave) leave();
    };
    // Long enough to be seen on the progress sheet.
    target.setValidationTime(std::chrono::milliseconds(1500));
}

// Marker mode's device names, planted in the scenes built while it is on.
QStringList& plantedNames() {
    static QStringList names;
    return names;
}

// A made-up Bluetooth address for the planted name at `index`, `kind` telling where it stands.
QByteArray plantedAddress(int kind, qsizetype index) {
    return QByteArray::fromHex("5C8A3E1F") + QByteArray(1, char(0xB0 + kind)) + QByteArray(1, char(index));
}

// The planted names in a dongle's history and in its headset's, none of them connected.
void plantHistories(SimHeadsetLink& link, const std::shared_ptr<SimHeadsetEndpoint>& headset) {
    const QStringList& names = plantedNames();
    for (qsizetype i = 0; i < names.size(); ++i) {
        link.history.push_back({quint8(link.history.size()), false, plantedAddress(1, i), names[i]});
        if (auto tlv = std::dynamic_pointer_cast<SimHeadsetJWNKTQ>(headset))
            tlv->history.push_back({quint8(tlv->history.size()), plantedAddress(2, i), false, names[i]});
        if (auto legacy = std::dynamic_pointer_cast<SimHeadsetMZK>(headset)) legacy->history.push_back({plantedAddress(3, i), false, names[i]});
    }
}

// `headsetType` is what the dongle answers when asked which headset is behind it.
void plugWithHeadset(SimHidBackend& sim, SimScene& scene, DongleType type, const QString& serial,
                     std::shared_ptr<SimHeadsetEndpoint> headset, const QString& name, const QByteArray& headsetType) {
    auto dongle = std::make_shared<SimDongle>(type, serial);
    auto link = SimHeadsetLink::install(dongle);
    if (headset) {
        link->sppOpen = true;
        link->headsetTypeReply = headsetType;
        link->addHeadsetToHistory(name);
        plantHistories(*link, headset);
        dongle->setHeadset(std::move(headset));
    } else {
        // Nothing is connected: no Bluetooth link, no SPP link, an empty history.
        link->bluetoothConnected = false;
        link->sppOpen = false;
        plantHistories(*link, nullptr);
    }
    // A Kivo480's scan finds the devices around it.
    if (type == DongleType::Kivo480A || type == DongleType::Kivo480C) {
        for (const auto& [address, name] : SimScenes::devicesAround()) {
            link->scanResults.push_back({QByteArray::fromHex(address.toLatin1()), name});
        }
    }
    sim.plug(dongle);
    scene.dongles.push_back(dongle);
    scene.links.push_back(link);
}

// A Kivo480 with a Dialon; an upgradable one has an upgrade target in the headset, and after a
// firmware package (not after a language pack) it restarts into the new version.
enum class DialonTarget { none, firmware, languagePacks };

void plugDialon(SimHidBackend& sim, SimScene& scene, const QString& serial, DialonTarget target) {
    auto inner = std::make_shared<SimHeadsetJWNKTQ>(true);
    scene.dialon = inner;
    if (target == DialonTarget::none) {
        plugWithHeadset(sim, scene, DongleType::Kivo480C, serial, inner, QStringLiteral("Dialon by Tarvo"), "R830");
        return;
    }
    auto bridge = SimUpgradeBridge::gaia(sim, SimUpgradeTarget::Protocol::v3, inner, nullptr);
    bridge->target().setExpectedImage(SimScenes::packageImage());
    plugWithHeadset(sim, scene, DongleType::Kivo480C, serial, bridge->endpoint(), QStringLiteral("Dialon by Tarvo"), "R830");
    bridge->setLink(scene.links.back());
    std::weak_ptr<SimHeadsetJWNKTQ> weak = inner;
    const bool firmware = target == DialonTarget::firmware;
    reportsNewVersionAfterRestart(*bridge, [weak, firmware] {
        auto headset = weak.lock();
        if (headset && firmware) headset->version = SimScenes::kFirmwareVersion.toLatin1() + QByteArray(2, '\0');
    });
    scene.bridges.push_back(std::move(bridge));
}

// The Dialon's voice-prompt packs, each with the language code the headset reports once it runs it.
// They are served as routes, so the installed pack is among the recorded requests; after its
// restart the headset speaks the language of the pack it was sent last.
void offerLanguagePacks(FakeBackend& backend, SimScene& scene) {
    const int dialon = HeadsetUpdate::productType(HeadsetType::KTQ).value_or(0);
    QJsonArray packs;
    struct Pack {
        const char* name;
        const char* key;
        LanguageCode code;
    };
    const Pack languages[] = {{"English", "en", LanguageCode::english}, {"Deutsch", "de", LanguageCode::german},
                              {"Français", "fr", LanguageCode::french}, {"Español", "es", LanguageCode::spanish}};
    auto paths = std::make_shared<std::vector<std::pair<QString, LanguageCode>>>();
    for (const Pack& pack : languages) {
        const QString path = QStringLiteral("/sim/dialon-language-%1.bin").arg(QLatin1String(pack.key));
        Reply image;
        image.body = SimScenes::packageImage();
        image.contentType = "application/octet-stream";
        backend.setReply(path, image);
        QUrl url = backend.baseUrl();
        url.setPath(url.path() + path);
        paths->emplace_back(path, pack.code);
        packs.append(QJsonObject{{QStringLiteral("lang"), QString::fromUtf8(pack.name)},
                                 {QStringLiteral("name"), QString::fromUtf8(pack.name)},
                                 {QStringLiteral("code"), QString::number(static_cast<int>(pack.code))},
                                 {QStringLiteral("url"), url.toString()},
                                 {QStringLiteral("fileLength"), double(SimScenes::packageImage().size())},
                                 {QStringLiteral("productType"), dialon}});
        scene.offeredLanguages << QString::fromUtf8(pack.name);
    }
    backend.setEnvelope(QStringLiteral("/app/promptTone/list"), 0, QStringLiteral("success"), packs);
    if (scene.bridges.empty()) return;
    std::weak_ptr<SimHeadsetJWNKTQ> weak = scene.dialon;
    reportsNewVersionAfterRestart(*scene.bridges.back(), [&backend, weak, paths] {
        auto headset = weak.lock();
        if (!headset) return;
        const QList<Request> requests = backend.requests();
        for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
            for (const auto& [path, code] : *paths) {
                if (it->path != path) continue;
                headset->language = static_cast<quint8>(code);
                return;
            }
        }
    });
}

void signIn(FakeBackend& backend) {
    User user;
    user.id = QStringLiteral("u-1001");
    user.nickname = QStringLiteral("Ada");
    user.email = QStringLiteral("ada@example.com");
    UserStore::saveToken(FakeBackend::defaultToken());
    UserStore::saveUser(user);
    const auto product = [](const char* id, const char* sn, const char* when) {
        return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)},
                           {QStringLiteral("sn"), QString::fromLatin1(sn)},
                           {QStringLiteral("updateTime"), QString::fromLatin1(when)},
                           {QStringLiteral("createTime"), QString::fromLatin1(when)}};
    };
    backend.setEnvelope(QStringLiteral("/app/user/serNumList"), 0, QStringLiteral("success"),
                        QJsonArray{product("sn-1", "R830A2611048", "2026-03-02"), product("sn-2", "R480B2609317", "2026-01-19"),
                                   product("sn-3", "R470C2511522", "2025-11-07")});
    // The connected Dialon as the backend knows it: a serial number not registered yet, so the
    // registration's Autofill offers it.
    backend.setEnvelope(QStringLiteral("/app/homePage/v2/deviceInfoList"), 0, QStringLiteral("success"),
                        QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("p-sim-1")},
                                               {QStringLiteral("productName"), QStringLiteral("Dialon")},
                                               {QStringLiteral("productType"), QString::number(HeadsetUpdate::productType(HeadsetType::KTQ).value_or(0))},
                                               {QStringLiteral("serialNum"), SimScenes::kUnregisteredSerial}}});
}

// The screenshot upload of a feedback: refused by the server, or answered only after a while.
void failScreenshotUpload(FakeBackend& backend) {
    FakeBackend::Reply refused = FakeBackend::envelope(500, QStringLiteral("Internal error"), std::nullopt, 500);
    backend.setReply(SimScenes::kScreenshotUploadPath, refused);
}

void slowScreenshotUpload(FakeBackend& backend) {
    FakeBackend::Reply slow = FakeBackend::envelope(0, QStringLiteral("success"), QJsonArray{QStringLiteral("img-sim-1")});
    slow.delayMs = SimScenes::kSlowUploadMs;
    backend.setResponder(SimScenes::kScreenshotUploadPath, [slow](const Request& request) -> std::optional<Reply> {
        // One id per uploaded picture, as the server answers.
        Reply reply = slow;
        QJsonArray ids;
        for (int i = 0; i < std::max<qsizetype>(1, request.parts.size()); ++i) ids.append(QStringLiteral("img-sim-%1").arg(i + 1));
        reply.body = FakeBackend::envelope(0, QStringLiteral("success"), ids).body;
        return reply;
    });
}

// The customer-support address, answered only after `delayMs`: the Account page's "Customer
// support" comes a while after the page.
void slowSupportAddress(FakeBackend& backend, int delayMs) {
    FakeBackend::Reply slow = FakeBackend::envelope(0, QStringLiteral("success"), QJsonValue(QStringLiteral("https://support.invalid/chat")));
    slow.delayMs = delayMs;
    backend.setReply(QStringLiteral("/app/document/salesforce/url"), slow);
}

// A desktop whose window system maps a window's sheet (a dialog over it) late, and first where it
// chooses: for `lateMs` after it is shown the sheet stands away from its window, where nothing of it
// shows in the window, and the window system puts it back there whenever the application moves it;
// then the window system maps it: a sheet the application places itself (at its window's top) in
// the middle of its window, as window managers place a dialog over its window, leaving the rest to
// the application; another dialog where the application put it. With no delay the first sheet never
// comes to its window at all (its map is lost: it is held away as long as it is up), the later
// ones come at once.
class LateSheetDesktop : public QObject {
public:
    explicit LateSheetDesktop(std::optional<int> lateMs, QObject* parent) : QObject(parent), m_lateMs(lateMs) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~LateSheetDesktop() override {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* sheet = qobject_cast<QDialog*>(watched);
        if (!sheet) return false;
        if (event->type() == QEvent::Move && m_held.contains(sheet)) holdAway(sheet);
        if (event->type() == QEvent::Hide && !event->spontaneous()) m_held.remove(sheet);
        if (event->type() != QEvent::Show || event->spontaneous() || m_lost) return false;
        if (!sheet->isWindow() || !sheet->parentWidget()) return false;
        if (!m_lateMs) m_lost = true;
        if (!m_held.contains(sheet)) connect(sheet, &QObject::destroyed, this, [this, sheet] { m_held.remove(sheet); });
        m_held.insert(sheet);
        // After the application has put the sheet where it belongs.
        QTimer::singleShot(0, this, [this, sheet = QPointer<QDialog>(sheet)] {
            if (!sheet || !sheet->isVisible()) return;
            const QPoint placed = sheet->pos();
            holdAway(sheet);
            if (!m_lateMs) return;
            QTimer::singleShot(*m_lateMs, this, [this, sheet, placed] {
                m_held.remove(sheet.data());
                if (!sheet || !sheet->isVisible()) return;
                const QRect window = sheet->parentWidget()->window()->geometry();
                sheet->move(sheet->windowType() == Qt::Sheet ? window.center() - QPoint(sheet->width() / 2, sheet->height() / 2) : placed);
            });
        });
        return false;
    }

private:
    // Away from the window: below and to the right of it, beyond its size.
    static QPoint away(const QDialog* sheet) {
        const QRect window = sheet->parentWidget()->window()->geometry();
        return window.bottomRight() + QPoint(window.width(), window.height());
    }
    // Once the event loop runs again, as a window system answers: the sheet held away goes away
    // again, unless it is there already or gone.
    void holdAway(QDialog* sheet) {
        QTimer::singleShot(0, this, [this, sheet = QPointer<QDialog>(sheet)] {
            if (!sheet || !sheet->isVisible() || !m_held.contains(sheet.data()) || !sheet->parentWidget()) return;
            if (sheet->pos() != away(sheet)) sheet->move(away(sheet));
        });
    }

    std::optional<int> m_lateMs;
    bool m_lost = false;
    QSet<const QDialog*> m_held;
};

} // namespace

const QByteArray& SimScenes::packageImage() {
    static const QByteArray image = [] {
        QByteArray bytes(48 * 1024, '\0');
        quint32 x = 0x7A11C0DEu;
        for (auto& c : bytes) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<char>(x >> 24);
        }
        return bytes;
    }();
    return image;
}

QByteArray SimScenes::applicationPackage() {
    SignedPackages& packages = SignedPackages::shared();
    if (!packages.isValid()) {
        std::fprintf(stderr, "the offered application package cannot be made: %s\n", qPrintable(packages.error()));
        return {};
    }
    return packages.package(SignedPackages::Signer::maker, kApplicationVersion);
}

QByteArray SimScenes::applicationSigningKey() {
    SignedPackages& packages = SignedPackages::shared();
    return packages.isValid() ? packages.makerKey() : QByteArray();
}

QList<QPair<QString, QString>> SimScenes::devicesAround() {
    QList<QPair<QString, QString>> around = kDevicesAround;
    const QStringList& names = plantedNames();
    for (qsizetype i = 0; i < names.size(); ++i) around.append({QString::fromLatin1(plantedAddress(0, i).toHex()).toUpper(), names[i]});
    return around;
}

void SimScenes::forgetMarkers() { plantedNames().clear(); }

void SimScenes::useMarkers(quint64 seed, FakeBackend& backend, const QString& folder) {
    const LogMarkers markers(seed);
    plantedNames() = markers.deviceNames();
    // Refused once: routes that are asked again, whose failure the screens show and go on from.
    backend.markEverything(markers, {QStringLiteral("/app/firmware/latest"), QStringLiteral("/app/homePage/pcVersion"),
                                     QStringLiteral("/app/document/salesforce/url"), QStringLiteral("/app/homePage/v2/deviceInfoList")});
    const QString says = folder + QStringLiteral("/opener-says.txt");
    QFile file(says);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString address = markers.markedAddress(QUrl(QStringLiteral("https://docs.invalid/agreement.html")), true);
        file.write(markers.openerLines(address).join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    qputenv("TARVO_FAKE_OPENER_SAYS", QFile::encodeName(says));
    qputenv("PATH", QByteArray(TARVO_FAKE_OPENER_DIR) + ':' + qgetenv("PATH"));
}

const QList<SimScenes::Info>& SimScenes::all() {
    static const QList<Info> scenes{
        {QStringLiteral("kivo480-dialon"), QStringLiteral("a Kivo480 with a Dialon")},
        {QStringLiteral("kivo480-parlon3"), QStringLiteral("a Kivo480 with a Parlon3")},
        {QStringLiteral("kivo470-parlon2"), QStringLiteral("a Kivo470 with a Parlon2")},
        {QStringLiteral("three-dongles"), QStringLiteral("three Kivo480 without headsets, a fourth dongle 4 s later")},
        {QStringLiteral("empty"), QStringLiteral("nothing plugged in")},
        {QStringLiteral("update-kivo480"), QStringLiteral("a Kivo480 whose firmware update is offered and runs to its end")},
        {QStringLiteral("update-dialon"), QStringLiteral("a Kivo480 with a Dialon whose firmware update is offered and runs to its end")},
        {QStringLiteral("language-pack"), QStringLiteral("a Kivo480 with a Dialon and voice-prompt language packs to install")},
        {QStringLiteral("self-update"), QStringLiteral("a Kivo480 with a Dialon and a newer application on offer")},
        {QStringLiteral("account"), QStringLiteral("a Kivo480 with a Dialon and a signed-in user with registered products")},
        {QStringLiteral("upload-fails"), QStringLiteral("the account scene; the server refuses a feedback's screenshots")},
        {QStringLiteral("upload-slow"), QStringLiteral("the account scene; a feedback's screenshots take 8 s to upload")},
        {QStringLiteral("slow-desktop"), QStringLiteral("the account scene; each sheet reaches its window 2 s after it is shown, "
                                                        "the customer-support address comes 3 s late")},
        {QStringLiteral("lost-sheet"), QStringLiteral("the account scene; the first sheet shown never reaches its window")},
        {QStringLiteral("secrets"), QStringLiteral("a Kivo480 with a Dialon offered newer firmware, signed in; every address the backend "
                                                   "hands out carries a user-info and a token, and its refusals echo the request's secrets")},
    };
    return scenes;
}

bool SimScenes::build(const QString& name, SimHidBackend& sim, FakeBackend& backend, SimScene& scene) {
    std::vector<FirmwareOffer> offers;
    std::optional<QString> applicationUrl;
    if (name == QLatin1String("empty")) {
    } else if (name == QLatin1String("kivo480-dialon")) {
        plugDialon(sim, scene, QStringLiteral("K480-SIM-1"), DialonTarget::none);
    } else if (name == QLatin1String("kivo480-parlon3")) {
        plugWithHeadset(sim, scene, DongleType::Kivo480A, QStringLiteral("K480-SIM-2"), std::make_shared<SimHeadsetJWNKTQ>(false),
                        QStringLiteral("Parlon3 by Tarvo"), "R480");
    } else if (name == QLatin1String("kivo470-parlon2")) {
        plugWithHeadset(sim, scene, DongleType::Kivo470A, QStringLiteral("K470-SIM-1"), std::make_shared<SimHeadsetMZK>(),
                        QStringLiteral("Parlon2 UC by Tarvo"), "470");
    } else if (name == QLatin1String("three-dongles")) {
        // The maximum, and one more a moment later: the too-many-dongles warning.
        for (int i = 1; i <= 3; ++i) {
            plugWithHeadset(sim, scene, DongleType::Kivo480C, QStringLiteral("K480-MAX-%1").arg(i), nullptr, {}, {});
        }
        QTimer::singleShot(4000, scene.later.get(), [&sim, &scene] {
            plugWithHeadset(sim, scene, DongleType::Kivo470A, QStringLiteral("K470-EXTRA"), nullptr, {}, {});
        });
    } else if (name == QLatin1String("update-kivo480")) {
        plugWithHeadset(sim, scene, DongleType::Kivo480C, QStringLiteral("K480-UPD-1"), nullptr, {}, {});
        auto dongle = scene.dongles.back();
        auto bridge = SimUpgradeBridge::dfu(sim, dongle);
        bridge->target().setExpectedImage(packageImage());
        std::weak_ptr<SimDongle> weak = dongle;
        reportsNewVersionAfterRestart(*bridge, [weak] {
            if (auto d = weak.lock()) d->firmwareVersion = kFirmwareVersion;
        });
        scene.bridges.push_back(std::move(bridge));
        backend.addFile(QStringLiteral("kivo480-firmware.bin"), packageImage());
        offers.push_back({DongleUpdate::productType(DongleType::Kivo480C), backend.fileUrl(QStringLiteral("kivo480-firmware.bin")).toString()});
        scene.offeredFirmware = kFirmwareVersion;
    } else if (name == QLatin1String("update-dialon")) {
        plugDialon(sim, scene, QStringLiteral("K480-UPD-2"), DialonTarget::firmware);
        backend.addFile(QStringLiteral("dialon-firmware.bin"), packageImage());
        offers.push_back({HeadsetUpdate::productType(HeadsetType::KTQ).value_or(0),
                          backend.fileUrl(QStringLiteral("dialon-firmware.bin")).toString()});
        scene.offeredFirmware = kFirmwareVersion;
    } else if (name == QLatin1String("language-pack")) {
        plugDialon(sim, scene, QStringLiteral("K480-LANG-1"), DialonTarget::languagePacks);
        offerLanguagePacks(backend, scene);
    } else if (name == QLatin1String("self-update")) {
        plugDialon(sim, scene, QStringLiteral("K480-SIM-1"), DialonTarget::none);
        // Served as a route, so the download is among the recorded requests.
        // A Debian package signed like a release, by a key of this run that the application is
        // told to trust: it passes the application's check as a release would.
        TestAccess::setSigningKey(SoftwareUpdateManager::shared(), applicationSigningKey());
        Reply package;
        package.body = applicationPackage();
        package.contentType = "application/vnd.debian.binary-package";
        backend.setReply(kApplicationPackagePath, package);
        QUrl url = backend.baseUrl();
        url.setPath(url.path() + kApplicationPackagePath);
        applicationUrl = url.toString();
        scene.offeredApplication = kApplicationVersion;
    } else if (name == QLatin1String("account") || name == QLatin1String("upload-fails") || name == QLatin1String("upload-slow") ||
               name == QLatin1String("slow-desktop") || name == QLatin1String("lost-sheet")) {
        plugDialon(sim, scene, QStringLiteral("K480-SIM-1"), DialonTarget::none);
        signIn(backend);
        if (name == QLatin1String("upload-fails")) failScreenshotUpload(backend);
        if (name == QLatin1String("upload-slow")) slowScreenshotUpload(backend);
        if (name == QLatin1String("slow-desktop")) {
            new LateSheetDesktop(2000, scene.later.get());
            slowSupportAddress(backend, 3000);
        }
        if (name == QLatin1String("lost-sheet")) new LateSheetDesktop(std::nullopt, scene.later.get());
    } else if (name == QLatin1String("secrets")) {
        plugDialon(sim, scene, QStringLiteral("K480-SEC-1"), DialonTarget::firmware);
        backend.addFile(QStringLiteral("dialon-firmware.bin"), packageImage());
        // The release notes name an address with the scene's secrets too.
        offers.push_back({HeadsetUpdate::productType(HeadsetType::KTQ).value_or(0),
                          FakeBackend::withSecrets(backend.fileUrl(QStringLiteral("dialon-firmware.bin"))),
                          kReleaseNotes + QStringLiteral("\n- Details: ") + FakeBackend::secretNotesAddress});
        scene.offeredFirmware = kFirmwareVersion;
        signIn(backend);
        backend.scriptSecrets();
    } else {
        return false;
    }
    publishUpdates(backend, offers, applicationUrl);
    return true;
}
