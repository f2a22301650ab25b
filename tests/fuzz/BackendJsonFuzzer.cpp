// The backend's JSON envelopes and records: the input is decoded as each reply type the client
// reads (update information, user record, product records, lists, bare values).
#include "FuzzEnvironment.h"

#include "Controller/AccountAuthenticate/Model/User.h"
#include "DeviceCenter/Device/UpdateInfo.h"
#include "Network/APIRetListStruct.h"
#include "Network/APIRetStruct.h"
#include "Network/EmptyEntity.h"
#include "Stability/LogRedaction.h"

#include <QJsonValue>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    (void)APIRetStruct<UpdateInfo>::decode(body, &error);
    (void)APIRetStruct<User>::decode(body, &error);
    (void)APIRetStruct<EmptyEntity>::decode(body, &error);
    (void)APIRetStruct<bool>::decode(body, &error);
    (void)APIRetStruct<QString>::decode(body, &error);
    (void)APIRetStruct<QJsonValue>::decode(body, &error);
    (void)APIRetListStruct<UpdateInfo>::decode(body, &error);
    (void)LogRedaction::maskedJsonBody(body, true);
    (void)LogRedaction::maskedJsonBody(body, false);
    return 0;
}
