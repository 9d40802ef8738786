#include "platform/machine_lock.h"

#include <string>

#include "platform/shared_object_security.h"

MachineLock::MachineLock(Token, HANDLE semaphore) : semaphore_(semaphore) {}

MachineLock::~MachineLock()
{
    // A semaphore has no owner: one that this handle took would otherwise stay
    // taken for every process.
    releaseHeld();
    CloseHandle(semaphore_);
}

std::unique_ptr<MachineLock> MachineLock::Open(std::string_view name)
{
    if (name.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    SharedObjectSecurity security;
    HANDLE semaphore = CreateSemaphoreA(security.attributes(), 1, 1, std::string(name).c_str());
    if (!semaphore) return nullptr;  // with the system's error
    // CreateSemaphoreA left ERROR_ALREADY_EXISTS or ERROR_SUCCESS.
    const DWORD created = GetLastError();
    auto lock = std::make_unique<MachineLock>(Token{}, semaphore);
    SetLastError(created);
    return lock;
}

DWORD MachineLock::Wait(DWORD milliseconds)
{
    const DWORD result = WaitForSingleObject(semaphore_, milliseconds);
    if (result == WAIT_OBJECT_0) held_.fetch_add(1);
    return result == WAIT_OBJECT_0 || result == WAIT_TIMEOUT ? result : WAIT_FAILED;
}

BOOL MachineLock::Release()
{
    if (held_.load() == 0) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    return releaseHeld() ? TRUE : FALSE;  // a refused release leaves the system's error
}

bool MachineLock::releaseHeld()
{
    // A unit that another process took is never given back from here.
    LONG held = held_.load();
    do {
        if (held == 0) return false;
    } while (!held_.compare_exchange_weak(held, held - 1));
    if (ReleaseSemaphore(semaphore_, 1, nullptr)) return true;
    held_.fetch_add(1);
    return false;
}
