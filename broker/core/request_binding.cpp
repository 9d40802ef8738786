/*
 * Binds an object reference to a transport profile and records the result in its IOR. A bind first
 * clears and resets the old profile, then tries the registered transports in order; if none binds
 * and the policy asks for it, all are reset and tried once more. The record's profile is read and
 * written under the IOR lock, which this code does not hold while it calls the transports.
 */
#include "broker/core/request_binding.h"

#include "broker/core/call_components.h"
#include "broker/core/call_info.h"
#include "broker/core/nembro_object.h"
#include "broker/transport/framework/nembro_transport_rpc_client.h"
#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/reference/iop_profile.h"
#include "broker/transport/startup/transport_registry.h"

namespace {

// The first profile that a registered transport binds the target through, or
// nil. The walk keeps its own cursor, so binds on other threads do not move it.
_IOP_Profile tryTransports(const _Nembro_Object& target, _Nembro_CallInfo& info)
{
    const TransportRegistry& registry = TransportRegistry::instance();
    TransportRegistry::Cursor cursor;
    registry.reset(cursor);
    for (_Nembro_Transport_Info* transport = registry.next(cursor); transport != nullptr;
         transport = registry.next(cursor)) {
        // A fresh profile each round keeps what a failed bind left behind out of the next attempt.
        _IOP_Profile profile;
        if (transport->bind(profile, target, info) != 0 && profile.valid()) return profile;
    }
    return _IOP_Profile();
}

}  // namespace

_IOP_Profile boundProfileOf(_IOP_IOR& record)
{
    MSD_MutexGuard guard(&_IOP_IOR::iorLock());
    return record.bound_profile();
}

_IOP_Profile _Nembro_Transport_RPC_Client::bind(const _Nembro_Object& target, _Nembro_CallInfo& info)
{
    _IOP_IOR* record = target._binding();
    if (record == nullptr) return _IOP_Profile();
    _IOP_Profile old;
    {
        MSD_MutexGuard guard(&_IOP_IOR::iorLock());
        old = record->bound_profile();
        record->set_bound_profile(_IOP_Profile());
    }
    // The old profile is reset only after the lock is released and the record no longer names it.
    if (old.valid()) old.reset();

    _IOP_Profile profile = tryTransports(target, info);
    if (!profile.valid()) {
        const _Nembro_BindingPolicy* policy = info.findBindingPolicy();
        // Without a policy whose rebind is 1, the invalid profile is returned and the record is
        // left as cleared above.
        if (policy == nullptr || policy->rebind != 1) return profile;
        const TransportRegistry& registry = TransportRegistry::instance();
        TransportRegistry::Cursor cursor;
        registry.reset(cursor);
        for (_Nembro_Transport_Info* transport = registry.next(cursor); transport != nullptr;
             transport = registry.next(cursor))
            transport->reset(target);
        profile = tryTransports(target, info);
    }
    if (profile.valid()) {
        MSD_MutexGuard guard(&_IOP_IOR::iorLock());
        record->set_bound_profile(profile);
    }
    return profile;
}
