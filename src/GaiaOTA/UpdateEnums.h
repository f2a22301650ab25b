/*
 * Defines the one-byte vocabulary of the upgrade protocol: message opcodes, confirmation actions
 * and device status codes. Each enum has a companion namespace, since an enum class cannot have
 * member functions. Incoming bytes should pass through the matching fromRaw, which yields nullopt
 * for undeclared values, before code switches on them. The text helpers go the other way, from a
 * value to a log or user string.
 */
#pragma once
#include <QString>
#include <QtGlobal>
#include <optional>

// The opcode that opens every message of the upgrade protocol (the chip maker's published values;
// the devices fix them).
enum class UpdateControlOperations : quint8 {
    // Values are explicit because the numbering has gaps, for instance from 0x04 to 0x07; relying
    // on automatic numbering would shift the later opcodes. Each enumerator also needs its row in
    // the table in UpdateEnums.cpp.
    UPGRADE_START_REQ = 0x01,
    UPGRADE_START_CFM = 0x02,
    UPGRADE_DATA_BYTES_REQ = 0x03,
    UPGRADE_DATA = 0x04,
    UPGRADE_ABORT_REQ = 0x07,
    UPGRADE_ABORT_CFM = 0x08,
    UPGRADE_TRANSFER_COMPLETE_IND = 0x0B,
    UPGRADE_TRANSFER_COMPLETE_RES = 0x0C,
    UPGRADE_PROCEED_TO_COMMIT = 0x0E,
    UPGRADE_COMMIT_REQ = 0x0F,
    UPGRADE_COMMIT_CFM = 0x10,
    UPGRADE_ERROR_IND = 0x11,
    UPGRADE_COMPLETE_IND = 0x12,
    UPGRADE_SYNC_REQ = 0x13,
    UPGRADE_SYNC_CFM = 0x14,
    UPGRADE_START_DATA_REQ = 0x15,
    UPGRADE_IS_VALIDATION_DONE_REQ = 0x16,
    UPGRADE_IS_VALIDATION_DONE_CFM = 0x17,
    UPGRADE_ERROR_RES = 0x1F,
    UPGRADE_SILENT_COMMIT_SUPPORTED_REQ = 0x20,
    UPGRADE_SILENT_COMMIT_SUPPORTED_CFM = 0x21,
    UPGRADE_SILENT_COMMIT_COMPLETE_CFM = 0x22,
    UPGRADE_PUT_EARBUDS_IN_CASE_REQ = 0x23,
    UPGRADE_PUT_EARBUDS_IN_CASE_CFM = 0x24,
};

namespace UpdateControlOperationsInfo {
// Returns nullopt for a byte that is no declared opcode, so the caller must decide what to do with
// an unknown message.
std::optional<UpdateControlOperations> fromRaw(quint8 raw);
// The case name exactly as declared; log lines print it.
QString caseName(UpdateControlOperations op);
} // namespace UpdateControlOperationsInfo

// The action byte of the protocol's confirmations.
enum class UpdateDataAction : quint8 { noAbort = 0, abort = 1 };

namespace UpdateDataActionInfo {
// Accepts 0 and 1 only. Note the polarity: 0 means carry on and 1 means abort, so the byte must
// not be read as a "confirmed" flag.
std::optional<UpdateDataAction> fromRaw(quint8 raw);
}

// The status the device puts into UPGRADE_ERROR_IND (its low byte).
enum class UpdateResponseCodes : quint8 {
    // The only value that reports no problem. Codes starting with "error" run from 0x06 to 0x71
    // and those starting with "warn" from 0x80 to 0x82, so a nonzero code is not necessarily an
    // error.
    success = 0x00,
    errorIncorrectState = 0x06,
    errorUnknownId = 0x11,
    errorBadLength = 0x12,
    errorWrongVariant = 0x13,
    errorWrongPartitionNumber = 0x14,
    errorPartitionSizeMismatch = 0x15,
    errorPartitionTypeNotFound = 0x16,
    errorPartitionOpenFailed = 0x17,
    errorPartitionWriteFailed = 0x18,
    errorPartitionCloseFailed = 0x19,
    errorSFSValidationFailed = 0x1A,
    errorOEMValidationFailed = 0x1B,
    errorUpdateFailed = 0x1C,
    errorAppNotReady = 0x1D,
    errorLoaderError = 0x1E,
    errorUnexpectedLoaderMessage = 0x1F,
    errorMissingLoaderMessage = 0x20,
    errorBatteryLow = 0x21,
    errorInvalidSyncId = 0x22,
    errorInErrorState = 0x23,
    errorNoMemory = 0x24,
    errorHandoverDFUAbort = 0x28,
    errorBadLengthPartitionParse = 0x30,
    errorBadLengthTooShort = 0x31,
    errorBadLengthUpgradeHeader = 0x32,
    errorBadLengthPartitionHeader = 0x33,
    errorBadLengthSignature = 0x34,
    errorBadLengthDataHeaderResume = 0x35,
    errorOEMValidationFailedHeader = 0x38,
    errorOEMValidationFailedUpgradeHeader = 0x39,
    errorOEMValidationFailedPartitionHeader = 0x3A,
    errorOEMValidationFailedPartitionHeader2 = 0x3B,
    errorOEMValidationFailedPartitionData = 0x3C,
    errorOEMValidationFailedFooter = 0x3D,
    errorOEMValidationFailedMemory = 0x3E,
    errorPartitionCloseFailed2 = 0x40,
    errorPartitionCloseFailedHeader = 0x41,
    errorPartitionCloseFailedPSSpace = 0x42,
    errorPartitionTypeNotMatching = 0x48,
    errorPartitionTypeTwoDFU = 0x49,
    errorPartitionWriteFailedHeader = 0x50,
    errorPartitionWriteFailedData = 0x51,
    errorFileTooSmall = 0x58,
    errorFileTooBig = 0x59,
    errorInternalError1 = 0x65,
    errorInternalError2 = 0x66,
    errorInternalError3 = 0x67,
    errorInternalError4 = 0x68,
    errorInternalError5 = 0x69,
    errorInternalError6 = 0x6A,
    errorInternalError7 = 0x6B,
    errorSilentCommitNotSupported = 0x70,
    errorTimeout = 0x71,
    warnAppConfigVersionIncompatible = 0x80,
    warnSyncIdIsDifferent = 0x81,
    warnSyncIdIsZero = 0x82,
};

namespace UpdateResponseCodesInfo {
// Takes one byte, so a wider status field has to be reduced to its low byte first. Undeclared
// codes give nullopt, and the caller then has no text to show from here.
std::optional<UpdateResponseCodes> fromRaw(quint8 raw);
// The English text (the localisation key); `userDescription` returns its translation.
QString englishText(UpdateResponseCodes code);
// Meant for display: the result depends on the current translation, so do not compare it or use it
// as a key.
QString userDescription(UpdateResponseCodes code);
} // namespace UpdateResponseCodesInfo
