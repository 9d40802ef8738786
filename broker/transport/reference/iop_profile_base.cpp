/*
 * Counts the holders of profiles under one process-wide lock, which the module callback makes at
 * start-up and unmakes at shutdown.
 */
#include "broker/transport/reference/iop_profile_base.h"

#include "broker/core/module_init.h"

_Nembro_String _IOP_ProfileBase::instance_id() const { return {}; }
_Nembro_String _IOP_ProfileBase::object_id() const { return {}; }

_IOP_ProfileBase::~_IOP_ProfileBase() = default;

void _IOP_ProfileBase::_add_ref()
{
    MSD_MutexGuard guard(&profileLock());
    count_.fetch_add(1, std::memory_order_relaxed);
}

void _IOP_ProfileBase::_release()
{
    MSD_MutexGuard guard(&profileLock());
    // The guard refers to the static lock, not to a member, so it can still unlock after the
    // object is gone. Derived destructors run with the lock held.
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

MSD_Mutex& _IOP_ProfileBase::profileLock()
{
    static MSD_Mutex lock;
    return lock;
}

void profileLockModuleCallback(int32_t phase)
{
    if (phase == _Nembro_ModuleInit::StartUp) {
        if (_IOP_ProfileBase::profileLock().create() != QVOS_OK) _Nembro_ModuleInit::startUpFailed();
    }
    else if (phase == _Nembro_ModuleInit::Shutdown)
        _IOP_ProfileBase::profileLock().destroy();
}
