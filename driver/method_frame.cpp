/*
 * Keeps a method's HRESULT in the trace object and its toolkit code in the host's variable, and
 * sets the two together. CheckPointers has to succeed before the session lookups, Fail or
 * MapFailure are used, since Fail writes through the host's pointer unchecked.
 */
#include "driver/method_frame.h"

#include "driver/map_orb_to_movra_error.h"
#include "toolkit_errors.h"

MethodFrame::MethodFrame(CLog& log, const MethodTrace& trace, DWORD hSession, DWORD* pdwErrorCode)
    : log_(log), hSession_(hSession), pdwErrorCode_(pdwErrorCode), trace_(trace.name, hSession, pdwErrorCode, trace.level)
{
}

bool MethodFrame::CheckPointers(std::initializer_list<const void*> pointers)
{
    bool present = pdwErrorCode_ != nullptr;
    for (const void* pointer : pointers) present = present && pointer != nullptr;
    if (!present) {
        trace_ = E_POINTER;
        return false;
    }
    *pdwErrorCode_ = 0;
    return true;
}

SessionPtr MethodFrame::FindSession()
{
    SessionPtr session = SessionTable::GetSessionState(hSession_);
    if (session && session->dwCheckValue == kSessionCheckValue) return session;
    Fail(TERR_INVALID_SESSION, E_FAIL);
    return nullptr;
}

SessionPtr MethodFrame::FindLockedSession()
{
    SessionPtr session = FindSession();
    // A null session goes straight back, so the code that FindSession has set isn't replaced by
    // the lock error.
    if (!session || session->Lock.IsLockedByCaller()) return session;
    Fail(TERR_SCANNER_NOT_LOCKED, E_FAIL);
    return nullptr;
}

HRESULT MethodFrame::Fail(DWORD code, HRESULT result)
{
    *pdwErrorCode_ = code;
    return trace_ = result;
}

void MethodFrame::MapFailure(nembro_status status, const char* method, DWORD provisionalCode,
                             HRESULT provisionalResult, DWORD level, const char* tag)
{
    // The mapping below overwrites this code and result, so the provisional pair serves the trace
    // and the log line, not the host.
    Fail(provisionalCode, provisionalResult);
    log_.Print(level, "%s: %s: hr %x, dwErrorCode %ld", method, tag, static_cast<unsigned>(provisionalResult),
               static_cast<long>(provisionalCode));
    trace_ = MapOrbToMovraError(log_, status, pdwErrorCode_);
}
