// The one shape of a capability method that hands out a record the scan job
// client caches: the host's record zeroed once the pointers are checked (so
// a refused or failed call hands out zeros), the connected session, the
// method's own argument check, one read, and on success what the method
// keeps of the record. A failed read gives the method's "General Status"
// line at the error level and the status mapping.
#pragma once

#include <functional>

#include "driver/connected_session.h"
#include "driver/driver_log_levels.h"
#include "driver/map_orb_to_movra_error.h"

// A capability method: its trace, the name its "General Status" line begins
// with, and whether the final code gets a line of its own after the mapping.
struct CapabilityMethod {
    MethodTrace trace;
    const char* name;
    bool logsFinalCode;
};

// A failed read of `method`: the provisional code 12 with E_FAIL in the
// "General Status" line, the mapping, then the final code where the method
// logs it.
inline void MapFailedRead(CLog& log, MethodFrame& frame, const CapabilityMethod& method, nembro_status status,
                          const DWORD* pdwErrorCode)
{
    frame.MapFailure(status, method.name, TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL, kErrorLevel);
    if (method.logsFinalCode)
        log.Print(kProgressLevel, "%s: Problem pdwErrorCode: %d", method.name, static_cast<int>(*pdwErrorCode));
}

// Runs `method` for the host's record `caps`: `read` (a member of NembroScan,
// or a callable taking the client and the record) gives the status, and
// `keep` gets the session's state once the read succeeded. An argument that
// is not `argumentValid` gives TERR_INVALID_PARAMETER with E_FAIL once the
// session is found, and nothing is read.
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
    const nembro_status status = std::invoke(read, *state.pNembroScan, caps);
    if (status == NEMBRO_SUCCESS)
        keep(state);
    else
        MapFailedRead(log, frame, method, status, pdwErrorCode);
    return frame.Result();
}
