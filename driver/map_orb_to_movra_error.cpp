/*
 * Looks a status up first in the table of problems that carry their own log text, then in the
 * table without one, and falls back to a fixed answer when neither holds it. The tables and the
 * fallback are constants, so a call keeps no state and changes only the log and the caller's code.
 * Success is answered before the lookup.
 */
#include "driver/map_orb_to_movra_error.h"

#include <iterator>

#include "driver/driver_log_levels.h"
#include "toolkit_errors.h"

namespace {

// `status` is the search key; code and result go out as they stand. The text of a kNamedProblems
// row is logged without a null check, so each row there needs one.
struct StatusAnswer {
    nembro_status status;
    DWORD code;
    HRESULT result;
    const char* problem;  // logged for the statuses of the first group only
};

constexpr const char* kInvalidParameterProblem = "MapOrbToMovraError: problem: Invalid scan parameter sent to device";

// Problems the device or the connection names outright.
constexpr StatusAnswer kNamedProblems[] = {
    {SCAN_STATUS_INVALID_PARAMETER, TERR_INVALID_PARAMETER, E_FAIL, kInvalidParameterProblem},
    {SCAN_STATUS_NO_RESOURCES, TERR_SCANNER_COMMUNICATION_FAILED, MOVRA_E_SCONF_BUSY,
     "MapOrbToMovraError: problem: Insufficent device resources"},
    {SCAN_STATUS_INVALID_STATE, TERR_SCANNER_COMMUNICATION_FAILED, MOVRA_E_SCONF_REJECTED,
     "MapOrbToMovraError: problem: Invalid state; already active scan job; reject connection"},
    {SCAN_STATUS_NOT_SUPPORTED, TERR_INVALID_PARAMETER, E_FAIL, kInvalidParameterProblem},
    {NEMBRO_NO_PERMISSION, TERR_SCANNER_COMMUNICATION_FAILED, MOVRA_E_SCONF_FIREWALL,
     "MapOrbToMovraError: problem: FIREWALL rejects connection"},
};

// The other kinds of problems; a status in neither table is unknown.
constexpr StatusAnswer kOtherProblems[] = {
    {SCAN_STATUS_END_OF_PAGE, TERR_SCANNER_END_OF_PAGE, S_OK, nullptr},
    {SCAN_STATUS_JOB_CANCELLED, TERR_CANCEL_PRESSED, E_FAIL, nullptr},
    {SCAN_STATUS_DATA_ERROR, TERR_CANCEL_PRESSED, MOVRA_E_DEVICE_ABORT, nullptr},
    {SCAN_STATUS_PIPELINE_ERROR, TERR_SCANNER_COMMUNICATION_FAILED, MOVRA_E_BDR_IP, nullptr},
    {SCAN_STATUS_NO_MEMORY, TERR_OUT_OF_MEMORY, E_FAIL, nullptr},
    {NEMBRO_COMM_FAILURE, TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL, nullptr},
    {NEMBRO_INVALID_OBJREF, TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL, nullptr},
    {NEMBRO_NONEXISTENT_OBJECT, TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL, nullptr},
    {NEMBRO_BAD_PARAMETER, TERR_INVALID_PARAMETER, E_FAIL, nullptr},
};
// Its status is a filler: Find does not search this row.
constexpr StatusAnswer kUnknownProblem = {0, TERR_UNKNOWN, E_FAIL, nullptr};

// The array reference carries the row count, so a table can grow without a change here. The
// pointer returned leads into a constant table and outlives the call.
template <size_t N>
const StatusAnswer* Find(const StatusAnswer (&table)[N], nembro_status status)
{
    for (const StatusAnswer& answer : table)
        if (answer.status == status) return &answer;
    return nullptr;
}

// The status as the log has always shown it: a 32-bit signed number.
long Signed(nembro_status status) { return static_cast<long>(static_cast<LONG>(status)); }

}  // namespace

// An S_OK return doesn't mean a code of 0: SCAN_STATUS_END_OF_PAGE gives S_OK with
// TERR_SCANNER_END_OF_PAGE, so a caller has to look at both.
HRESULT MapOrbToMovraError(CLog& log, nembro_status status, DWORD* pdwErrorCode)
{
    if (!pdwErrorCode) return E_POINTER;
    *pdwErrorCode = 0;
    // Logged ahead of the success test, so a success leaves an entry line but no exit line.
    log.Print(kProgressLevel, "MapOrbToMovraError: Entry Status: %ld", Signed(status));
    if (status == NEMBRO_SUCCESS) return S_OK;
    const StatusAnswer* answer = Find(kNamedProblems, status);
    if (answer) {
        log.PrintString(kProgressLevel, answer->problem);
    } else {
        log.PrintString(kProgressLevel, "MapOrbToMovraError: check the other kinds of problems");
        answer = Find(kOtherProblems, status);
        if (!answer) answer = &kUnknownProblem;
    }
    *pdwErrorCode = answer->code;
    log.Print(kProgressLevel, "MapOrbToMovraError: Exit Status: %ld *pdwErrorCode %d", Signed(status),
              static_cast<int>(*pdwErrorCode));
    return answer->result;
}
