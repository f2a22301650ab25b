/*
 * Translates between the upgrade protocol's raw bytes, its enums and readable text. Two constant
 * tables hold one row per declared opcode and per declared status code, and the lookups scan them
 * from the top. The same table serves both directions, so a value without a row is refused as a
 * raw byte and has an empty text. Nothing here keeps changing state, and the order of calls does
 * not matter.
 */
#include "GaiaOTA/UpdateEnums.h"

#include "Extensions/StringLocalizable.h"

#include <array>

namespace {

// One row of the opcode table. The name points to a string literal, so it stays valid for the
// whole run.
struct OpName {
    UpdateControlOperations op;
    const char* name;
};

// A new opcode needs a row here as well as its enumerator, or fromRaw rejects the byte although
// the enum declares it. The size is written out: one row too many does not compile, but one too
// few leaves a zeroed row at the end, and fromRaw(0) would then succeed with an opcode that is not
// declared.
constexpr std::array<OpName, 24> kOperations{{
    {UpdateControlOperations::UPGRADE_START_REQ, "UPGRADE_START_REQ"},
    {UpdateControlOperations::UPGRADE_START_CFM, "UPGRADE_START_CFM"},
    {UpdateControlOperations::UPGRADE_DATA_BYTES_REQ, "UPGRADE_DATA_BYTES_REQ"},
    {UpdateControlOperations::UPGRADE_DATA, "UPGRADE_DATA"},
    {UpdateControlOperations::UPGRADE_ABORT_REQ, "UPGRADE_ABORT_REQ"},
    {UpdateControlOperations::UPGRADE_ABORT_CFM, "UPGRADE_ABORT_CFM"},
    {UpdateControlOperations::UPGRADE_TRANSFER_COMPLETE_IND, "UPGRADE_TRANSFER_COMPLETE_IND"},
    {UpdateControlOperations::UPGRADE_TRANSFER_COMPLETE_RES, "UPGRADE_TRANSFER_COMPLETE_RES"},
    {UpdateControlOperations::UPGRADE_PROCEED_TO_COMMIT, "UPGRADE_PROCEED_TO_COMMIT"},
    {UpdateControlOperations::UPGRADE_COMMIT_REQ, "UPGRADE_COMMIT_REQ"},
    {UpdateControlOperations::UPGRADE_COMMIT_CFM, "UPGRADE_COMMIT_CFM"},
    {UpdateControlOperations::UPGRADE_ERROR_IND, "UPGRADE_ERROR_IND"},
    {UpdateControlOperations::UPGRADE_COMPLETE_IND, "UPGRADE_COMPLETE_IND"},
    {UpdateControlOperations::UPGRADE_SYNC_REQ, "UPGRADE_SYNC_REQ"},
    {UpdateControlOperations::UPGRADE_SYNC_CFM, "UPGRADE_SYNC_CFM"},
    {UpdateControlOperations::UPGRADE_START_DATA_REQ, "UPGRADE_START_DATA_REQ"},
    {UpdateControlOperations::UPGRADE_IS_VALIDATION_DONE_REQ, "UPGRADE_IS_VALIDATION_DONE_REQ"},
    {UpdateControlOperations::UPGRADE_IS_VALIDATION_DONE_CFM, "UPGRADE_IS_VALIDATION_DONE_CFM"},
    {UpdateControlOperations::UPGRADE_ERROR_RES, "UPGRADE_ERROR_RES"},
    {UpdateControlOperations::UPGRADE_SILENT_COMMIT_SUPPORTED_REQ, "UPGRADE_SILENT_COMMIT_SUPPORTED_REQ"},
    {UpdateControlOperations::UPGRADE_SILENT_COMMIT_SUPPORTED_CFM, "UPGRADE_SILENT_COMMIT_SUPPORTED_CFM"},
    {UpdateControlOperations::UPGRADE_SILENT_COMMIT_COMPLETE_CFM, "UPGRADE_SILENT_COMMIT_COMPLETE_CFM"},
    {UpdateControlOperations::UPGRADE_PUT_EARBUDS_IN_CASE_REQ, "UPGRADE_PUT_EARBUDS_IN_CASE_REQ"},
    {UpdateControlOperations::UPGRADE_PUT_EARBUDS_IN_CASE_CFM, "UPGRADE_PUT_EARBUDS_IN_CASE_CFM"},
}};

// One row of the status table: the code and its English text, which is also the key for the
// translation lookup.
struct CodeText {
    UpdateResponseCodes code;
    const char* text;
};

using C = UpdateResponseCodes;
// Each text doubles as a localisation key, so changing even its punctuation, such as the colon
// after "SFS validation failed", separates it from translations stored under the old wording. As
// with the opcodes, the size must follow the number of rows. Warnings share the table with errors,
// so a lookup treats both alike.
constexpr std::array<CodeText, 57> kCodes{{
    {C::success, "Everything is fine"},
    {C::errorIncorrectState, "Incorrect state"},
    {C::errorUnknownId, "Bad file - unrecognized header (upgrade/partition/footer)"},
    {C::errorBadLength, "Bad length"},
    {C::errorWrongVariant, "Wrong variant"},
    {C::errorWrongPartitionNumber, "Wrong partition number"},
    {C::errorPartitionSizeMismatch, "Partition size mismatch"},
    {C::errorPartitionTypeNotFound, "Partition type not found"},
    {C::errorPartitionOpenFailed, "Partition open failed"},
    {C::errorPartitionWriteFailed, "Partition write failed"},
    {C::errorPartitionCloseFailed, "Partition close failed"},
    {C::errorSFSValidationFailed, "SFS validation failed:"},
    {C::errorOEMValidationFailed, "OEM validation failed"},
    {C::errorUpdateFailed, "Update failed"},
    {C::errorAppNotReady, "App not ready on the GAIA device"},
    {C::errorLoaderError, "Loader error"},
    {C::errorUnexpectedLoaderMessage, "Unexpected loader"},
    {C::errorMissingLoaderMessage, "Missing loader"},
    {C::errorBatteryLow, "Battery low"},
    {C::errorInvalidSyncId, "Invalid sync ID"},
    {C::errorInErrorState, "In error state"},
    {C::errorNoMemory, "No memory"},
    {C::errorHandoverDFUAbort, "Handover DFU Abort"},
    {C::errorBadLengthPartitionParse, "Bad length - partition parse"},
    {C::errorBadLengthTooShort, "Bad length - too short"},
    {C::errorBadLengthUpgradeHeader, "Bad length - Upgrade header"},
    {C::errorBadLengthPartitionHeader, "Bad length - Partition header"},
    {C::errorBadLengthSignature, "Bad length - Signature"},
    {C::errorBadLengthDataHeaderResume, "Bad length - Data header resume"},
    {C::errorOEMValidationFailedHeader, "OEM validation failed - Header"},
    {C::errorOEMValidationFailedUpgradeHeader, "OEM validation failed - Upgrade header"},
    {C::errorOEMValidationFailedPartitionHeader, "OEM validation failed - Partition header"},
    {C::errorOEMValidationFailedPartitionHeader2, "OEM validation failed - Partition header 2"},
    {C::errorOEMValidationFailedPartitionData, "OEM validation failed - Partition data"},
    {C::errorOEMValidationFailedFooter, "OEM validation failed - Footer"},
    {C::errorOEMValidationFailedMemory, "OEM validation failed - Memory"},
    {C::errorPartitionCloseFailed2, "Partition close failed 2"},
    {C::errorPartitionCloseFailedHeader, "Partition close failed - Header"},
    {C::errorPartitionCloseFailedPSSpace, "Partition close failed - PS space"},
    {C::errorPartitionTypeNotMatching, "Partition type - Not matching"},
    {C::errorPartitionTypeTwoDFU, "Partition type - Two DFU"},
    {C::errorPartitionWriteFailedHeader, "Partition write - Failed header"},
    {C::errorPartitionWriteFailedData, "Partition write - Failed data"},
    {C::errorFileTooSmall, "File too small"},
    {C::errorFileTooBig, "File too big"},
    {C::errorInternalError1, "Internal error 1"},
    {C::errorInternalError2, "Internal error 2"},
    {C::errorInternalError3, "Internal error 3"},
    {C::errorInternalError4, "Internal error 4"},
    {C::errorInternalError5, "Internal error 5"},
    {C::errorInternalError6, "Internal error 6"},
    {C::errorInternalError7, "Internal error 7"},
    {C::errorSilentCommitNotSupported, "Delayed Reboot/Silent Commit Not Supported"},
    {C::errorTimeout, "The update timed out waiting for action."},
    {C::warnAppConfigVersionIncompatible, "App config version incompatible"},
    {C::warnSyncIdIsDifferent, "Sync ID is different"},
    {C::warnSyncIdIsZero, "Sync ID is zero"},
}};

} // namespace

namespace UpdateControlOperationsInfo {
// Checks a received byte before it becomes an enum value. For example, 0x0B matches the row of
// UPGRADE_TRANSFER_COMPLETE_IND, while 0x05 matches no row and gives nullopt.
std::optional<UpdateControlOperations> fromRaw(quint8 raw) {
    for (const auto& e : kOperations) {
        // Comparing as bytes avoids casting `raw` first; that cast would compile for any byte and
        // produce a value that no enumerator names.
        if (static_cast<quint8>(e.op) == raw) return e.op;
    }
    return std::nullopt;
}

QString caseName(UpdateControlOperations op) {
    for (const auto& e : kOperations) {
        if (e.op == op) return QString::fromLatin1(e.name);
    }
    // Reached only for a value cast from a byte without a row; the caller gets a null string, not
    // an error.
    return QString();
}
} // namespace UpdateControlOperationsInfo

namespace UpdateDataActionInfo {
// The two actions are contiguous from zero, so a range check replaces the table scan used for the
// other enums.
std::optional<UpdateDataAction> fromRaw(quint8 raw) {
    // Only 0 (noAbort) and 1 (abort) pass; 2 to 255 give nullopt, so an unknown byte is never
    // taken for either action. The bound has to grow if an action is added.
    if (raw > 1) return std::nullopt;
    return static_cast<UpdateDataAction>(raw);
}
} // namespace UpdateDataActionInfo

namespace UpdateResponseCodesInfo {
// The declared codes have gaps, so a range check would not do: 0x24 gives errorNoMemory, 0x25
// gives nullopt, and 0x28 is declared again. Zero is a real result, success, so callers must test
// the optional itself rather than the code's value.
std::optional<UpdateResponseCodes> fromRaw(quint8 raw) {
    for (const auto& e : kCodes) {
        if (static_cast<quint8>(e.code) == raw) return e.code;
    }
    return std::nullopt;
}

// Returns the untranslated text, which stays the same whatever language the user has chosen. A
// code without a row gives a null string.
QString englishText(UpdateResponseCodes code) {
    for (const auto& e : kCodes) {
        if (e.code == code) return QString::fromLatin1(e.text);
    }
    return QString();
}

// The translation is looked up on each call and not stored here. A code without a row passes a
// null string on to localizable.
QString userDescription(UpdateResponseCodes code) { return localizable(englishText(code)); }
} // namespace UpdateResponseCodesInfo
