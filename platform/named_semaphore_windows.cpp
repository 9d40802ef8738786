/*
 * Implements the semaphore with the named kernel object of Windows, where opening, waiting and
 * releasing each come down to one system call.
 */
#include "platform/named_semaphore.h"

#include <string>

#include "platform/shared_object_security.h"

NamedSemaphore::~NamedSemaphore() { CloseHandle(handle_); }

std::unique_ptr<NamedSemaphore> NamedSemaphore::Create(std::string_view name, LONG initialCount, LONG maximumCount)
{
    if (name.empty() || maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) return nullptr;
    SharedObjectSecurity security;
    // Copied into a string because a string_view need not end in a null. Where the name already
    // exists, the system ignores both counts given here.
    HANDLE semaphore = CreateSemaphoreA(security.attributes(), initialCount, maximumCount, std::string(name).c_str());
    if (!semaphore) return nullptr;
    return std::make_unique<NamedSemaphore>(Token{}, semaphore, maximumCount);
}

DWORD NamedSemaphore::Wait(DWORD milliseconds)
{
    const DWORD result = WaitForSingleObject(handle_, milliseconds);
    return result == WAIT_OBJECT_0 || result == WAIT_TIMEOUT ? result : WAIT_FAILED;
}

BOOL NamedSemaphore::Release() { return ReleaseSemaphore(handle_, 1, nullptr); }
