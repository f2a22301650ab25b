#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class FakeBackend;
class QObject;
class SimDongle;
class SimHeadsetJWNKTQ;
class SimHeadsetLink;
class SimHidBackend;
class SimUpgradeBridge;

// What a scene set up: the simulated dongles, their links, the upgrade targets behind them, and what
// the fake backend offers. Keeps them alive while the application runs on them.
struct SimScene {
    SimScene();
    ~SimScene();
    SimScene(const SimScene&) = delete;
    SimScene& operator=(const SimScene&) = delete;

    std::vector<std::shared_ptr<SimDongle>> dongles;
    std::vector<std::shared_ptr<SimHeadsetLink>> links;
    std::vector<std::unique_ptr<SimUpgradeBridge>> bridges;
    std::shared_ptr<SimHeadsetJWNKTQ> dialon;  // the Dialon of the scene, when there is one
    // What the scene does later (a dongle plugged a moment after the start) ends with the scene.
    std::unique_ptr<QObject> later;
    // The version names on offer (firmware, language packs, the application), as the backend names them.
    QString offeredFirmware;
    QString offeredApplication;
    QStringList offeredLanguages;
};

// The scenes of tarvo-studio-sim: which simulated devices are plugged in (before the application
// starts) and what the local fake backend answers about updates, language packs and the account.
// Every scene answers the update checks: a device or application with nothing on offer is up to
// date; an offered package lies on the fake backend (the development server of the run) and is
// exactly what the simulated upgrade target expects, so the update runs to its end, after which
// the device reports the new version.
class SimScenes {
public:
    struct Info {
        QString name;
        QString description;
    };
    static const QList<Info>& all();
    // Plugs the scene's devices into `sim` and scripts `backend`; a signed-in scene stores its user
    // in the current user defaults and secret store. False for an unknown name.
    static bool build(const QString& name, SimHidBackend& sim, FakeBackend& backend, SimScene& scene);

    // Marker mode: `backend` hands out the markers of `seed` (LogMarkers) in every reply, and the
    // desktop's link opener is the fake one of tests/support/fake-opener, first on this process's
    // PATH, printing lines full of them (kept in a file in `folder`).
    // The scenes built after it also plant the markers' device names (LogMarkers::deviceNames) among
    // the devices a Kivo480's scan finds, in every dongle's pairing history and in every headset's.
    static void useMarkers(quint64 seed, FakeBackend& backend, const QString& folder);
    // The scenes built after it plant no names again.
    static void forgetMarkers();

    // What the scenes publish.
    static inline const QString kFirmwareVersion = QStringLiteral("2.0.1");
    static inline const QString kApplicationVersion = QStringLiteral("99.0.0");
    // Where the fake backend serves the application update (below its API base).
    static inline const QString kApplicationPackagePath = QStringLiteral("/sim/tarvo-studio.deb");
    // Where a feedback's screenshots go, and how long the upload-slow scene keeps them waiting.
    static inline const QString kScreenshotUploadPath = QStringLiteral("/app/feedback/screenshot/upload/batch");
    static constexpr int kSlowUploadMs = 8000;
    // What a Kivo480's Bluetooth scan finds: address (12 hexadecimal digits) and name.
    static inline const QList<QPair<QString, QString>> kDevicesAround{
        {QStringLiteral("5C8A3E1F0A01"), QStringLiteral("Parlon3 by Tarvo")},
        {QStringLiteral("5C8A3E1F0A02"), QStringLiteral("Office phone")},
        {QStringLiteral("5C8A3E1F0A03"), QStringLiteral("Ada's laptop")}};
    // What a Kivo480's scan finds in the scenes built now: kDevicesAround, and in marker mode the
    // markers' device names besides.
    static QList<QPair<QString, QString>> devicesAround();
    // The serial number of the account scenes' connected Dialon, not among the user's products.
    static inline const QString kUnregisteredSerial = QStringLiteral("R830A2612200");
    // The firmware and language-pack image the simulated upgrade targets expect.
    static const QByteArray& packageImage();
    // The application update: a Debian package of kApplicationVersion with an origin signature by a
    // key made for this run (empty, with a line on standard error, when dpkg-deb or gpg is missing).
    static QByteArray applicationPackage();
    // The public key of that signature, which the self-update scene has the application trust.
    static QByteArray applicationSigningKey();
};
