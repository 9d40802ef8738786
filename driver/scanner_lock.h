// The device lock: one device for one user of the machine at a time. Across
// processes it is the machine-wide lock of the device's name, shared by every
// process that opens the device; inside the process it is re-entrant, owned
// either by the whole process or by one thread, with a count of the levels
// taken.
//
// m_cs guards the members and is never held during the wait, so a thread that
// waits for the machine-wide lock blocks neither the queries nor the holder's
// Unlock.
//
//  Free --Lock(t)--> Held(t, 1) --Lock(t) by the owner--> Held(t, n+1)
//  Held(t, n>1) --Unlock by the owner--> Held(t, n-1)
//  Held(t, 1) --Unlock by the owner--> Free
#pragma once

#include <memory>
#include <string>

#include "diag/critical_section2.h"
#include "diag/log.h"
#include "platform/machine_lock.h"

class CScannerLock {
public:
    enum LockType : LONG { kFree = -1, kProcessLock = 0, kThreadLock = 1 };

    // Opens the machine-wide lock named after the part of `deviceName` after
    // its last backslash; a lock that cannot be opened leaves every later
    // Lock failing.
    explicit CScannerLock(const char* deviceName);
    // Gives the machine-wide lock back when this process holds it, whichever
    // thread destroys the lock: a dead session never keeps the device.
    virtual ~CScannerLock();
    CScannerLock(const CScannerLock&) = delete;
    CScannerLock& operator=(const CScannerLock&) = delete;

    // TRUE when the caller now holds one more level of `type` (0 process, 1
    // thread). FALSE for another type, for a request of the other type than
    // the one held (without waiting), and when the machine-wide lock was not
    // had within `timeout` milliseconds (INFINITE waits for ever).
    BOOL Lock(LONG type, DWORD timeout);
    // 1 after a step down that keeps the lock; at the last level the result
    // of giving the machine-wide lock back; 0 when the lock is free or the
    // caller is not its owner (nothing changes then).
    BOOL Unlock();
    // TRUE while some level is held.
    BOOL IsLocked();
    // Held, and for a thread lock held by the calling thread.
    BOOL IsLockedByCaller();
    DWORD GetLockCount();

    // The machine-wide lock's name, as logged.
    const std::string& Name() const { return m_strName; }

private:
    static const char* TypeName(LONG type);
    // Caller holds m_cs.
    void BecomeFree();

    std::string m_strName;
    std::unique_ptr<MachineLock> m_hSemaphore;
    DWORD m_dwOwnerPID = 0;
    DWORD m_dwOwnerTID = 0;
    DWORD m_dwLockCount = 0;
    LONG m_nLockType = kFree;
    CCriticalSection2 m_cs;
    CLog m_Log;
};
