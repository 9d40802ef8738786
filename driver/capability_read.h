// The one shape of a capability method that hands out a record the scan job
// client caches: the host's record zeroed once the pointers are checked (so
// a refused or failed call hands out zeros), the connected session, the
// method's own argument check, one read, and what the method keeps of the
// record, after a successful read or, for some, after any. A failed read
// gives the method's "General Status" line and the status mapping.
#pragma once

#include <functional>
#include <type_traits>

#include "driver/connected_session.h"
#include "driver/driver_log_levels.h"
#include "driver/map_orb_to_movra_error.h"

// A capability method: its trace, the name its "General Status" line begins
// with, and whether the final code gets a line of its own after the mapping;
// the level of that line and the tag after the name; whether the method
// keeps the record after a failed read too (zeroed, or as the read left it).
struct CapabilityMethod {
    MethodTrace trace;
    const char* name;
    bool logsFinalCode;
    DWORD statusLevel = kErrorLevel;
    const char* statusTag = "General Status";
    bool keepsFailedRead = false;
};

// A failed read of `method`: the provisional code 12 with E_FAIL in the
// "General Status" line, the mapping, then the final code where the method
// logs it.
inline void MapFailedRead(CLog& log, MethodFrame& frame, const CapabilityMethod& method, nembro_status status,
                          const DWORD* pdwErrorCode)
{
    frame.MapFailure(status, method.name, TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL, method.statusLevel,
                     method.statusTag);
    if (method.logsFinalCode)
        log.Print(kProgressLevel, "%s: Problem pdwErrorCode: %d", method.name, static_cast<int>(*pdwErrorCode));
}

// Runs `method` for the host's record `caps`: `read` (a member of NembroScan,
// or a callable taking the client, or the session's state, and the record)
// gives the status, and `keep` gets the session's state once the read
// succeeded (or whatever it gave, where the method keeps failed reads); a
// `keep` that answers an HRESULT makes it the method's, the code as it
// stands. An argument that is not `argumentValid` gives
// TERR_INVALID_PARAMETER with E_FAIL once the session is found, and nothing
// is read.
template <typename Record, typename Read, typename Keep>
HRESULT ReadCapabilityRecord(CLog& log, const CapabilityMethod& method, DWORD hSession, Record* caps,
                             DWORD* pdwErrorCode, Read read, Keep keep, bool argumentValid = true)
{
    MethodFrame frame(log, method.trace, hSession, pdwErrorCode);
    if (!frame.CheckPointers({caps})) return frame.Result();
    *caps = {};
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    if (!argumentValid) return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    SessionState& state = session->State;
    nembro_status status = NEMBRO_SUCCESS;
    if constexpr (std::is_invocable_v<Read&, SessionState&, Record*>)
        status = std::invoke(read, state, caps);
    else
        status = std::invoke(read, *state.pNembroScan, caps);
    if (status != NEMBRO_SUCCESS) MapFailedRead(log, frame, method, status, pdwErrorCode);
    if (status != NEMBRO_SUCCESS && !method.keepsFailedRead) return frame.Result();
    if constexpr (std::is_same_v<std::invoke_result_t<Keep&, SessionState&>, HRESULT>) {
        const DWORD code = *pdwErrorCode;
        frame.Fail(code, keep(state));
    } else {
        keep(state);
    }
    return frame.Result();
}
