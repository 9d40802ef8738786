// The frame every toolkit method runs in: the method trace, the pointer
// checks, the toolkit code cleared, the session found by its handle, the
// device lock checked, and a failed status of the scan job client turned into
// the method's HRESULT and code. A method builds the frame first and returns
// Result() on every path, so the trace's exit line shows what the host gets.
#pragma once

#include <initializer_list>

#include "diag/chresult.h"
#include "diag/log.h"
#include "driver/scan_status.h"
#include "driver/session_table.h"

// A method's trace name and the extra level bits of its trace lines.
struct MethodTrace {
    const char* name;
    DWORD level;
};

class MethodFrame {
public:
    // Opens the trace; `pdwErrorCode` may be null (CheckPointers refuses it).
    MethodFrame(CLog& log, const MethodTrace& trace, DWORD hSession, DWORD* pdwErrorCode);

    // False, with E_POINTER, when `pdwErrorCode` or one of `pointers` is
    // null; nothing is written then. Otherwise sets *pdwErrorCode to 0.
    bool CheckPointers(std::initializer_list<const void*> pointers = {});
    // The valid session of the handle; null, with TERR_INVALID_SESSION and
    // E_FAIL, when there is none.
    SessionPtr FindSession();
    // The session as FindSession finds it, and only when the caller holds
    // its device lock; otherwise null, with TERR_SCANNER_NOT_LOCKED and
    // E_FAIL for a session that the caller has not locked.
    SessionPtr FindLockedSession();

    // Ends the method with `code` and `result`.
    HRESULT Fail(DWORD code, HRESULT result);
    // A status other than NEMBRO_SUCCESS: the provisional code and HRESULT
    // go into the method's "General Status" line (`method` names it, `tag`
    // follows the name, at `level`), then the status mapping decides.
    void MapFailure(nembro_status status, const char* method, DWORD provisionalCode, HRESULT provisionalResult,
                    DWORD level, const char* tag = "General Status");

    HRESULT Result() const { return trace_; }

private:
    CLog& log_;
    DWORD hSession_;
    DWORD* pdwErrorCode_;
    CHRESULT trace_;
};
