// The session of a method that reaches the device: locked by the caller and
// with its scan job client. The client exists whenever the lock is held,
// except while another thread of a process lock is still connecting at the
// first level, or after that connection failed under a second level; the
// method then reports the device as not reached rather than use no client.
#pragma once

#include "driver/method_frame.h"
#include "toolkit_errors.h"

inline SessionPtr FindConnectedSession(MethodFrame& frame)
{
    SessionPtr session = frame.FindLockedSession();
    if (!session || session->State.pNembroScan) return session;
    frame.Fail(TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL);
    return nullptr;
}

// A method with nothing to do beyond the frame: the pointers, the session
// and the device lock.
inline HRESULT FrameOnly(CLog& log, const MethodTrace& trace, DWORD hSession, DWORD* pdwErrorCode)
{
    MethodFrame frame(log, trace, hSession, pdwErrorCode);
    if (frame.CheckPointers()) frame.FindLockedSession();
    return frame.Result();
}
