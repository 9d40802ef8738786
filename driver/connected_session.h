// The session of a method that reaches the device: locked by the caller and
// with its scan job client, which the method uses alone while it holds the
// session's client guard. Under a process lock every thread of the process
// passes the lock check, so the guard is what makes them take turns with the
// client, and what keeps the last unlock or close from deleting it under a
// caller. The client exists whenever the lock is held, except after a failed
// connection under a second level; the method then reports the device as not
// reached rather than use no client.
#pragma once

#include <mutex>

#include "driver/method_frame.h"
#include "toolkit_errors.h"

class ConnectedSession {
public:
    ConnectedSession() = default;
    // Takes `session`'s client guard (waiting for another caller's method or
    // connection to end).
    explicit ConnectedSession(SessionPtr session) : session_(std::move(session)), use_(session_->ClientGuard) {}

    explicit operator bool() const { return session_ != nullptr; }
    CScannerSession* operator->() const { return session_.get(); }

private:
    SessionPtr session_;
    std::unique_lock<std::recursive_mutex> use_;
};

inline ConnectedSession FindConnectedSession(MethodFrame& frame)
{
    // A caller without the lock is told so at once, not after another's turn.
    SessionPtr found = frame.FindLockedSession();
    if (!found) return {};
    ConnectedSession session(std::move(found));
    // Asked again under the guard: a last unlock whose turn came first has
    // given the lock back.
    if (!session->Lock.IsLockedByCaller()) {
        frame.Fail(TERR_SCANNER_NOT_LOCKED, E_FAIL);
        return {};
    }
    if (session->State.pNembroScan) return session;
    frame.Fail(TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL);
    return {};
}

// A method with nothing to do beyond the frame: the pointers, the session
// and the device lock.
inline HRESULT FrameOnly(CLog& log, const MethodTrace& trace, DWORD hSession, DWORD* pdwErrorCode)
{
    MethodFrame frame(log, trace, hSession, pdwErrorCode);
    if (frame.CheckPointers()) frame.FindLockedSession();
    return frame.Result();
}
