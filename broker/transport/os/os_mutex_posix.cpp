#include "broker/transport/os/os_mutex.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <new>

// The owner is tracked here as well, so that a release by a thread that does
// not own the mutex is refused before it reaches the system. It is known by
// its thread handle, which the thread reads without asking the kernel: locks
// are taken several times per call.
struct qvOSMutexObject {
    pthread_mutex_t mutex;
    std::atomic<pthread_t> owner{};  // null while unowned
    int32_t holds = 0;               // touched only by the owner
};

namespace {

qvOSStatus TakeOwnership(qvOSMutexObject& object, qvOSStatus status)
{
    object.owner.store(pthread_self(), std::memory_order_relaxed);
    ++object.holds;
    return status;
}

}  // namespace

qvOSStatus qvOSMutexCreate(qvOSMutexHandle* mutex, int32_t /*unused*/)
{
    if (mutex == nullptr) return QVOS_E_NULL_POINTER;
    auto* object = new (std::nothrow) qvOSMutexObject;
    if (object == nullptr) return QVOS_E_FAILED;
    pthread_mutexattr_t attributes;
    bool made = pthread_mutexattr_init(&attributes) == 0;
    if (made) {
        // Recursive and robust: a thread may take it again, and a holder that
        // ends without releasing it leaves it abandoned instead of locked for ever.
        made = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
               pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
               pthread_mutex_init(&object->mutex, &attributes) == 0;
        pthread_mutexattr_destroy(&attributes);
    }
    if (!made) {
        delete object;
        return QVOS_E_FAILED;
    }
    *mutex = object;
    return QVOS_OK;
}

qvOSStatus qvOSMutexClose(qvOSMutexHandle* mutex)
{
    if (mutex == nullptr || *mutex == nullptr) return QVOS_E_NULL_POINTER;
    pthread_mutex_destroy(&(*mutex)->mutex);
    delete *mutex;
    *mutex = nullptr;
    return QVOS_OK;
}

qvOSStatus qvOSMutexWait(qvOSMutexHandle* mutex)
{
    if (mutex == nullptr || *mutex == nullptr) return QVOS_E_NULL_POINTER;
    qvOSMutexObject& object = **mutex;
    switch (pthread_mutex_lock(&object.mutex)) {
    case 0:
        return TakeOwnership(object, QVOS_OK);
    case EOWNERDEAD:
        // The caller owns it now; marking it consistent keeps it usable after
        // the release, as an abandoned mutex is. The dead owner's holds go.
        pthread_mutex_consistent(&object.mutex);
        object.holds = 0;
        return TakeOwnership(object, QVOS_E_ABANDONED);
    default:
        return QVOS_E_FAILED;
    }
}

qvOSStatus qvOSMutexRelease(qvOSMutexHandle* mutex)
{
    if (mutex == nullptr || *mutex == nullptr) return QVOS_E_NULL_POINTER;
    qvOSMutexObject& object = **mutex;
    if (!pthread_equal(object.owner.load(std::memory_order_relaxed), pthread_self())) return QVOS_E_FAILED;
    if (--object.holds == 0) object.owner.store(pthread_t{}, std::memory_order_relaxed);
    return pthread_mutex_unlock(&object.mutex) == 0 ? QVOS_OK : QVOS_E_FAILED;
}
