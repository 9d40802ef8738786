/*
 * Guards each client's reference count with one process-wide mutex and destroys a client while
 * still holding it.
 */
#include "broker/transport/framework/nembro_transport_rpc_client.h"

void _Nembro_Transport_RPC_Client::_add_ref()
{
    MSD_MutexGuard guard(&refLock());
    ++count_;
}

void _Nembro_Transport_RPC_Client::_release()
{
    MSD_MutexGuard guard(&refLock());
    if (--count_ == 0) delete this;
}

int32_t _Nembro_Transport_RPC_Client::_ref_count() const
{
    MSD_MutexGuard guard(&refLock());
    return count_;
}

MSD_Mutex& _Nembro_Transport_RPC_Client::refLock()
{
    static MSD_Mutex lock;
    // A static's initializer runs once, so later calls do not create the mutex again.
    static const bool made = lock.create() == 0;
    (void)made;
    return lock;
}
