/*
 * Wraps the mutex functions so that an unmade mutex locks and unlocks as a successful no-op.
 */
#include "broker/transport/os/os_mutex.h"

qvOSStatus MSD_Mutex::create()
{
    if (holder_ != nullptr) return QVOS_OK;
    return qvOSMutexCreate(&holder_, 0);
}

void MSD_Mutex::destroy()
{
    if (holder_ != nullptr) qvOSMutexClose(&holder_);
}

int MSD_Mutex::lock()
{
    if (holder_ == nullptr) return 0;
    // An abandoned mutex answers 1 although the caller now owns it and must still unlock.
    return qvOSMutexWait(&holder_) == QVOS_OK ? 0 : 1;
}

int MSD_Mutex::unlock()
{
    if (holder_ == nullptr) return 0;
    return qvOSMutexRelease(&holder_) == QVOS_OK ? 0 : 1;
}
