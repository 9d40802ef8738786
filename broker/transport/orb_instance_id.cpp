/*
 * Makes the process's id on first use: whoever finds it null under the mutex creates it, and the
 * returned string is built before the guard unlocks.
 */
#include "broker/transport/orb_instance_id.h"

#include "broker/transport/os/msd_uuid.h"
#include "broker/transport/os/os_mutex.h"

namespace {
struct InstanceId {
    InstanceId() { mutex.create(); }
    MSD_Mutex mutex;
    _Nembro_String id;
};

InstanceId& instance()
{
    static InstanceId state;
    return state;
}
} // namespace

_Nembro_String getOrbInstanceId()
{
    InstanceId& state = instance();
    MSD_MutexGuard guard(&state.mutex);
    if (state.id.is_null()) {
        MSD_Uuid uuid{};
        uuidCreate(&uuid);
        state.id = _Nembro_String(uuidToText(uuid).c_str());
    }
    return state.id;
}
