/*
 * Gives a device to one holder at a time by joining a named machine-wide lock with an owner, a
 * type and a level count kept in the object. Lock adds a level when the caller already holds it,
 * and otherwise waits for the machine-wide lock and records the caller. Unlock checks the owner,
 * counts down and releases the machine-wide lock at zero.
 */
#include "driver/scanner_lock.h"

#include <cstring>

#include "diag/chresult.h"
#include "driver/driver_log_levels.h"
#include "platform/last_error.h"
#include "platform/os_version.h"
#include "platform/process_ids.h"
#include "platform/wait_result.h"

namespace {

// Processes of every logon session share the device, so the lock lives in
// the global namespace wherever the platform has one.
constexpr char kGlobalNamespace[] = "Global\\";

// True from major version 5 on the NT platform: 4.0 gives false, 5.0 gives true. A failed version
// query gives false as well.
bool HasGlobalNamespace()
{
    // The size must be filled in before the call, which uses it to tell which structure it was
    // given.
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion > 4;
}

std::string LockName(const char* deviceName)
{
    // \\.\Scanner0 becomes Scanner0, then Global\Scanner0 where the namespace exists. The cut is
    // needed because an object name may hold no backslash beyond the namespace prefix.
    const char* lastBackslash = std::strrchr(deviceName, '\\');
    const std::string device = lastBackslash ? lastBackslash + 1 : deviceName;
    return HasGlobalNamespace() ? kGlobalNamespace + device : device;
}

}  // namespace

CScannerLock::CScannerLock(const char* deviceName)
{
    CHRESULT hr("CScannerLock::Constructor", 0, nullptr, kLockTraceLevel);
    m_strName = LockName(deviceName ? deviceName : "");
    m_Log.Print(kLockLevel | kProgressLevel, "Lock Semaphore name is %s", m_strName.c_str());
    // GetLastError must be read right after this, before another call can overwrite the error.
    m_hSemaphore = MachineLock::Open(m_strName);
    // Shows an existing lock as already existing; the constructor does not fail.
    hr = HRESULT_FROM_WIN32(GetLastError());
}

CScannerLock::~CScannerLock()
{
    CAutoCriticalSection guard(&m_cs);
    // The machine-wide lock lets go when its handle goes, from any thread.
    m_hSemaphore.reset();
    BecomeFree();
}

const char* CScannerLock::TypeName(LONG type) { return type == kThreadLock ? "THREAD" : "PROCESS"; }

void CScannerLock::BecomeFree()
{
    m_dwOwnerPID = 0;
    m_dwOwnerTID = 0;
    m_dwLockCount = 0;
    m_nLockType = kFree;
}

BOOL CScannerLock::Lock(LONG type, DWORD timeout)
{
    CHRESULT hr("CScannerLock::Lock", 0, nullptr, kLockTraceLevel);
    {
        CAutoCriticalSection guard(&m_cs);
        if (type != kProcessLock && type != kThreadLock) return FALSE;
        m_Log.Print(kLockLevel, "Using Session locking:  Requested Lock type = %s, Current LockCount = %d",
                    TypeName(type), static_cast<int>(m_dwLockCount));
        if (m_dwLockCount > 0) {
            if (type != m_nLockType) {
                m_Log.PrintString(kLockErrorLevel,
                                  "Requested lock type does not match original lock, returning failure");
                return FALSE;
            }
            // A process lock lets any thread of the process add a level, from 1 to 2 say; a thread
            // lock only its owner. Neither waits.
            if (m_nLockType == kProcessLock || m_dwOwnerTID == GetCurrentThreadId()) {
                ++m_dwLockCount;
                m_Log.Print(kLockLevel, "Lock obtained, new LockCount = %d", static_cast<int>(m_dwLockCount));
                return TRUE;
            }
            // No return here: another thread's lock may be released within the timeout, so the
            // caller goes on to wait.
            m_Log.Print(kLockErrorLevel, "Lock Failed, calling thread (%lx) != locking thread (%lx)",
                        static_cast<unsigned long>(GetCurrentThreadId()), static_cast<unsigned long>(m_dwOwnerTID));
        }
    }
    // A lock that could not be opened fails like a wait that timed out.
    if (!m_hSemaphore || m_hSemaphore->Wait(timeout) != WAIT_OBJECT_0) {
        m_Log.PrintString(kLockErrorLevel, "Error:  Lock wait failed");
        return FALSE;
    }
    // Unlock keeps m_cs from the release until the members are cleared, so a waiter let through in
    // between records itself only afterwards, and the count goes from 0 to 1.
    CAutoCriticalSection guard(&m_cs);
    m_dwOwnerPID = GetCurrentProcessId();
    m_dwOwnerTID = GetCurrentThreadId();
    ++m_dwLockCount;
    m_nLockType = type;
    m_Log.Print(kLockLevel, "Lock obtained, PID (%lx), TID (%lx), new lockcount = %d",
                static_cast<unsigned long>(m_dwOwnerPID), static_cast<unsigned long>(m_dwOwnerTID),
                static_cast<int>(m_dwLockCount));
    return TRUE;
}

BOOL CScannerLock::Unlock()
{
    CHRESULT hr("CScannerLock::Unlock", 0, nullptr, kLockTraceLevel);
    CAutoCriticalSection guard(&m_cs);
    if (m_dwLockCount == 0) {
        m_Log.PrintString(kLockNoticeLevel, "Unlock called and LockCount is already 0");
        return FALSE;
    }
    if (m_nLockType == kProcessLock && m_dwOwnerPID != GetCurrentProcessId()) {
        m_Log.Print(kLockErrorLevel, "Error - current PID (%lx) doesn't match lock PID (%lx)",
                    static_cast<unsigned long>(GetCurrentProcessId()), static_cast<unsigned long>(m_dwOwnerPID));
        return FALSE;
    }
    if (m_nLockType == kThreadLock && m_dwOwnerTID != GetCurrentThreadId()) {
        m_Log.Print(kLockErrorLevel, "Error - current TID (%lx) doesn't match lock TID (%lx)",
                    static_cast<unsigned long>(GetCurrentThreadId()), static_cast<unsigned long>(m_dwOwnerTID));
        return FALSE;
    }
    // Two levels become 1 and the machine-wide lock stays held; one level becomes 0 and goes on to
    // release it.
    if (--m_dwLockCount > 0) {
        m_Log.Print(kLockLevel, "Unlock succeeded, lockcount is %d", static_cast<int>(m_dwLockCount));
        return TRUE;
    }
    m_Log.PrintString(kLockLevel, "Unlock - Releasing Lock Semaphores");
    const BOOL released = m_hSemaphore->Release();
    if (!released) hr = HRESULT_FROM_WIN32(GetLastError());
    // The members are cleared even when the release fails; the caller learns of that from the
    // FALSE returned.
    BecomeFree();
    return released;
}

BOOL CScannerLock::IsLocked()
{
    CAutoCriticalSection guard(&m_cs);
    return m_dwLockCount != 0;
}

BOOL CScannerLock::IsLockedByCaller()
{
    CAutoCriticalSection guard(&m_cs);
    return m_dwLockCount != 0 && (m_nLockType == kProcessLock || m_dwOwnerTID == GetCurrentThreadId());
}

DWORD CScannerLock::GetLockCount()
{
    CAutoCriticalSection guard(&m_cs);
    return m_dwLockCount;
}
