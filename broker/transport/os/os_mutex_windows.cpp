/*
 * Wraps a Windows mutex in a heap object whose pointer is the caller's handle. Close clears the
 * caller's variable, so later calls through it answer the null-pointer status; other copies of the
 * handle dangle from then on.
 */
#include "broker/transport/os/os_mutex.h"

#include <windows.h>

#include <new>

// An unnamed system mutex: recursive, owned by the thread that took it, and
// reported abandoned by the wait that follows an owner's end.
struct qvOSMutexObject {
    HANDLE mutex;
};

qvOSStatus qvOSMutexCreate(qvOSMutexHandle* mutex, int32_t /*unused*/)
{
    if (mutex == nullptr) return QVOS_E_NULL_POINTER;
    // FALSE leaves the new mutex unowned, so its creator must wait for it like any other thread.
    const HANDLE system = CreateMutexA(nullptr, FALSE, nullptr);
    if (system == nullptr) return QVOS_E_FAILED;
    auto* object = new (std::nothrow) qvOSMutexObject{system};
    if (object == nullptr) {
        CloseHandle(system);
        return QVOS_E_FAILED;
    }
    *mutex = object;
    return QVOS_OK;
}

qvOSStatus qvOSMutexClose(qvOSMutexHandle* mutex)
{
    if (mutex == nullptr || *mutex == nullptr) return QVOS_E_NULL_POINTER;
    CloseHandle((*mutex)->mutex);
    delete *mutex;
    *mutex = nullptr;
    return QVOS_OK;
}

qvOSStatus qvOSMutexWait(qvOSMutexHandle* mutex)
{
    if (mutex == nullptr || *mutex == nullptr) return QVOS_E_NULL_POINTER;
    switch (WaitForSingleObject((*mutex)->mutex, INFINITE)) {
    case WAIT_OBJECT_0:
        return QVOS_OK;
    case WAIT_ABANDONED:
        // The caller owns the mutex here too, and must release it as after QVOS_OK.
        return QVOS_E_ABANDONED;
    default:
        return QVOS_E_FAILED;
    }
}

qvOSStatus qvOSMutexRelease(qvOSMutexHandle* mutex)
{
    if (mutex == nullptr || *mutex == nullptr) return QVOS_E_NULL_POINTER;
    return ReleaseMutex((*mutex)->mutex) ? QVOS_OK : QVOS_E_FAILED;
}
