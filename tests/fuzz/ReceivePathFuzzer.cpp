// The report receive path end to end: three simulated dongles (two Kivo480 and a Kivo470, each with
// a headset on its link) on the fake clock; the input is a sequence of input reports, each routed to
// one of the dongles and delivered through the HID layer, the command manager and the models.
//
// Input: repeated [selector][length][report bytes...]; selector % 3 picks the dongle, bit 7 of the
// selector advances the clock by a second after the report (time-outs, retries, polling).
#include "FuzzEnvironment.h"

#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Dongle/DongleModels.h"
#include "support/FakeScheduler.h"
#include "support/SimHeadsetJWNKTQ.h"
#include "support/SimHeadsetLink.h"
#include "support/SimHeadsetMZK.h"
#include "support/SimHidBackend.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {
struct Rig {
    FakeScheduler clock;
    SimHidBackend sim;
    std::shared_ptr<SimDongle> dongles[3];

    Rig() {
        registerDongleModels();
        DongleManager::shared();
        const DongleType types[3] = {DongleType::Kivo480C, DongleType::Kivo470A, DongleType::Kivo480A};
        for (int i = 0; i < 3; ++i) {
            dongles[i] = std::make_shared<SimDongle>(types[i], QStringLiteral("FUZZ-%1").arg(i));
            auto link = SimHeadsetLink::install(dongles[i]);
            link->sppOpen = true;
            if (types[i] == DongleType::Kivo470A) {
                link->addHeadsetToHistory(QStringLiteral("Parlon2 by Tarvo"));
                dongles[i]->setHeadset(std::make_shared<SimHeadsetMZK>());
            } else {
                link->headsetTypeReply = i == 0 ? "R830" : "R480";
                link->addHeadsetToHistory(i == 0 ? QStringLiteral("Dialon") : QStringLiteral("Parlon3"));
                dongles[i]->setHeadset(std::make_shared<SimHeadsetJWNKTQ>(i == 0));
            }
            sim.plug(dongles[i]);
        }
        SimHidBackend::advance(clock, std::chrono::seconds(20), std::chrono::milliseconds(20));
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = new Rig;   // kept across inputs, like a long-running application
    std::size_t pos = 0;
    int reports = 0;
    while (pos + 2 <= size && reports < 64) {
        const uint8_t selector = data[pos];
        const std::size_t length = std::min<std::size_t>(data[pos + 1] * 2u + 1u, size - pos - 2);
        pos += 2;
        QByteArray report(reinterpret_cast<const char*>(data + pos), static_cast<qsizetype>(length));
        pos += length;
        ++reports;
        rig->dongles[selector % 3]->pushReport(report);
        const auto step = (selector & 0x80) ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(20);
        SimHidBackend::advance(rig->clock, step, std::chrono::milliseconds(20));
    }
    return 0;
}
