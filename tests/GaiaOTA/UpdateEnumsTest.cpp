/*
 * Pins raw numbers and texts of the update enums, so that a value renumbered or added by mistake
 * fails a test. Raw numbers go through lookup functions that give no value for one they do not
 * know, instead of casting it. Tables check chosen entries, and two loops over all 256 byte values
 * count what is accepted, which catches additions the tables do not name. Other tests cover error
 * texts and how device states compare.
 */
#include "GaiaOTA/Base/ConnectionKinds.h"
#include "GaiaOTA/Base/DeviceNotificationRegistration.h"
#include "GaiaOTA/Base/GaiaDeviceConnectionChannel.h"
#include "GaiaOTA/GaiaUpdateError.h"
#include "GaiaOTA/UpdateEnums.h"
#include "GaiaOTA/UpdateProgressInfo.h"

#include <gtest/gtest.h>

TEST(UpdateControlOperations, DecodesOnlyTheTable) {
    struct Case { quint8 raw; std::optional<UpdateControlOperations> op; const char* name; };
    // The refused numbers lie between known ones as well as past them: 0x0A and 0x0D are refused
    // while 0x0B is accepted. A plain range check could therefore not replace the lookup.
    const Case cases[] = {
        {0x0B, UpdateControlOperations::UPGRADE_TRANSFER_COMPLETE_IND, "UPGRADE_TRANSFER_COMPLETE_IND"},
        {0x01, UpdateControlOperations::UPGRADE_START_REQ, "UPGRADE_START_REQ"},
        {0x24, UpdateControlOperations::UPGRADE_PUT_EARBUDS_IN_CASE_CFM, "UPGRADE_PUT_EARBUDS_IN_CASE_CFM"},
        {0x1F, UpdateControlOperations::UPGRADE_ERROR_RES, "UPGRADE_ERROR_RES"},
        {0x00, std::nullopt, ""}, {0x05, std::nullopt, ""}, {0x06, std::nullopt, ""}, {0x09, std::nullopt, ""},
        {0x0A, std::nullopt, ""}, {0x0D, std::nullopt, ""}, {0x18, std::nullopt, ""}, {0x1E, std::nullopt, ""},
        {0x25, std::nullopt, ""}, {0xFF, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        const auto op = UpdateControlOperationsInfo::fromRaw(c.raw);
        EXPECT_EQ(op, c.op);
        // Name and raw value are compared only for known operations, so the empty names in the
        // table are not read.
        if (op) {
            EXPECT_EQ(UpdateControlOperationsInfo::caseName(*op), QString::fromLatin1(c.name));
            EXPECT_EQ(static_cast<quint8>(*op), c.raw);
        }
    }
    int count = 0;
    // raw is an int because a quint8 would wrap from 255 to 0 and the loop would not end. Each hit
    // adds 1, so a new operation means raising the 24 below.
    for (int raw = 0; raw < 256; ++raw) count += UpdateControlOperationsInfo::fromRaw(quint8(raw)).has_value();
    EXPECT_EQ(count, 24);
}

TEST(UpdateResponseCodes, TextsAndUnknownBytes) {
    struct Case { quint8 raw; const char* text; };
    const Case cases[] = {
        {0x82, "Sync ID is zero"},
        {0x1A, "SFS validation failed:"},
        {0x1B, "OEM validation failed"},
        {0x1C, "Update failed"},
        {0x00, "Everything is fine"},
        {0x71, "The update timed out waiting for action."},
        {0x81, "Sync ID is different"},
        {0x21, "Battery low"},
        {0x70, "Delayed Reboot/Silent Commit Not Supported"},
    };
    for (const auto& c : cases) {
        const auto code = UpdateResponseCodesInfo::fromRaw(c.raw);
        // The byte is printed as an int, since a quint8 would come out as a character. The ASSERT
        // guards the dereference that follows.
        ASSERT_TRUE(code.has_value()) << int(c.raw);
        EXPECT_EQ(UpdateResponseCodesInfo::userDescription(*code), QString::fromLatin1(c.text));
    }
    EXPECT_FALSE(UpdateResponseCodesInfo::fromRaw(0x25));
    EXPECT_FALSE(UpdateResponseCodesInfo::fromRaw(0x83));
    int count = 0;
    for (int raw = 0; raw < 256; ++raw) count += UpdateResponseCodesInfo::fromRaw(quint8(raw)).has_value();
    // The table above checks nine texts; this count also notices a code added or dropped outside
    // it.
    EXPECT_EQ(count, 57);
}

TEST(GaiaUpdateError, UserVisibleNames) {
    using K = GaiaUpdateError::Kind;
    // The code is shown in decimal: 0x99 is 153.
    EXPECT_EQ(GaiaUpdateError::unknownDeviceError(0x99).userVisibleName(), QStringLiteral("Unknown error code 153"));
    // Text from the device passes through unchanged, and an empty one stays empty instead of
    // turning into a general message.
    EXPECT_EQ(GaiaUpdateError::deviceError(QString()).userVisibleName(), QString());
    EXPECT_EQ(GaiaUpdateError::deviceError(QStringLiteral("Battery low")).userVisibleName(), QStringLiteral("Battery low"));
    const std::pair<K, const char*> cases[] = {
        {K::invalidParameters, "Invalid parameters"},
        {K::unexpectedCommand, "Unexpected command received"},
        {K::invalidDataRequest, "Invalid data request exceeds update file bounds"},
        {K::updateCancelledByUser, "User cancelled update"},
        {K::connectFailed, "Cannot connect for Update"},
        {K::startFailed, "Cannot start update"},
    };
    for (const auto& [kind, text] : cases) EXPECT_EQ(GaiaUpdateError::of(kind).userVisibleName(), QString::fromLatin1(text));
}

TEST(GaiaUpdateResumePoint, FromRaw) {
    EXPECT_EQ(UpdateProgressInfo::resumePointFromRaw(4), GaiaUpdateResumePoint::commit);
    EXPECT_EQ(UpdateProgressInfo::resumePointFromRaw(3), GaiaUpdateResumePoint::postReboot);
    // Numbers just past the known ones are refused, so a caller has to handle the missing value
    // before using the result.
    EXPECT_FALSE(UpdateProgressInfo::resumePointFromRaw(5));
    EXPECT_EQ(UpdateDataActionInfo::fromRaw(1), UpdateDataAction::abort);
    EXPECT_FALSE(UpdateDataActionInfo::fromRaw(2));
}

TEST(ConnectionKinds, RawValuesAndStateEquality) {
    EXPECT_FALSE(GaiaDeviceConnectionChannelInfo::fromRaw(5));
    EXPECT_EQ(GaiaDeviceConnectionChannelInfo::fromRaw(4), GaiaDeviceConnectionChannel::dfu63);
    EXPECT_FALSE(ConnectionKindInfo::fromRaw(3));
    EXPECT_EQ(ConnectionKindInfo::fromRaw(2), ConnectionKind::spp);
    EXPECT_EQ(DeviceNotificationRegistrationInfo::fromRaw(7), DeviceNotificationRegistration::registerNotification);
    EXPECT_FALSE(DeviceNotificationRegistrationInfo::fromRaw(9));

    // Equality looks at the kind of state and leaves the error out, so two failures with different
    // errors are equal. Code that must tell them apart has to read the error itself.
    const auto a = GaiaDeviceState::failed({GaiaError::Kind::writeToDeviceTimedOut, {}});
    const auto b = GaiaDeviceState::failed({GaiaError::Kind::transportSetupFailed, {}});
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(GaiaDeviceState::of(GaiaDeviceState::Kind::disconnected) ==
                 GaiaDeviceState::of(GaiaDeviceState::Kind::gaiaReady));
    // Both limits are written out as numbers, so changing either constant needs a change here too.
    EXPECT_EQ(UpdateTransportOptions::Constants::rwcpMaxWindow, 31);
    EXPECT_EQ(UpdateTransportOptions::Constants::maxSizeWithoutDLE, 23);
}
