// Mutexes of the broker's operating-system layer: recursive, owned by the
// thread that took them, and reported abandoned when that thread ended while
// holding one (the next taker then owns it).
#pragma once

#include <cstdint>

#include "broker/transport/os/os_status.h"

struct qvOSMutexObject;
using qvOSMutexHandle = qvOSMutexObject*;

// Makes an unowned mutex in *mutex. QVOS_E_NULL_POINTER for a null out-pointer,
// QVOS_E_FAILED when none could be made. `unused` is not read.
qvOSStatus qvOSMutexCreate(qvOSMutexHandle* mutex, int32_t unused);

// Closes *mutex and nulls it, so a second close is refused.
// QVOS_E_NULL_POINTER for a null pointer or handle.
qvOSStatus qvOSMutexClose(qvOSMutexHandle* mutex);

// Waits without time-out until the calling thread owns *mutex. QVOS_E_ABANDONED
// when its last owner ended holding it (the caller owns it all the same);
// QVOS_E_NULL_POINTER for a null pointer or handle; QVOS_E_FAILED when the
// system refuses; else QVOS_OK.
qvOSStatus qvOSMutexWait(qvOSMutexHandle* mutex);

// Releases one hold of *mutex. QVOS_E_FAILED when the caller does not own it;
// QVOS_E_NULL_POINTER for a null pointer or handle.
qvOSStatus qvOSMutexRelease(qvOSMutexHandle* mutex);

// A mutex object of the broker: made by create, unmade by destroy (or by the
// destructor when still made). lock and unlock answer 0 on success and when
// nothing is made, 1 when the system reported a failure (an abandoned mutex,
// a release by a thread that does not own it).
class MSD_Mutex {
public:
    MSD_Mutex() = default;
    ~MSD_Mutex() { destroy(); }
    MSD_Mutex(const MSD_Mutex&) = delete;
    MSD_Mutex& operator=(const MSD_Mutex&) = delete;

    // The status of qvOSMutexCreate; a made mutex is kept.
    qvOSStatus create();
    void destroy();
    bool created() const { return holder_ != nullptr; }

    int lock();
    int unlock();

private:
    qvOSMutexHandle holder_ = nullptr;
};

// Holds a mutex for its own lifetime; a null mutex is allowed and held by no one.
class MSD_MutexGuard {
public:
    explicit MSD_MutexGuard(MSD_Mutex* mutex) : mutex_(mutex)
    {
        if (mutex_ != nullptr) mutex_->lock();
    }
    ~MSD_MutexGuard()
    {
        if (mutex_ != nullptr) mutex_->unlock();
    }
    MSD_MutexGuard(const MSD_MutexGuard&) = delete;
    MSD_MutexGuard& operator=(const MSD_MutexGuard&) = delete;

private:
    MSD_Mutex* mutex_;
};
