#include "broker/core/nembro_request.h"

#include "broker/core/call_components.h"
#include "broker/core/call_info.h"
#include "broker/core/request_binding.h"
#include "broker/core/system_exception.h"
#include "broker/transport/framework/nembro_transport_rpc_client.h"
#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/reference/iop_profile.h"

namespace {

// Leaves a new system exception of `kind` in `info` and answers 0.
int fail(_Nembro_CallInfo& info, int32_t kind)
{
    _Nembro_SystemException exception(kind);
    info.setException(&exception, qv::storage::Copy);
    return 0;
}

// The record's client with a reference of the caller's own, taken under the
// record lock, so that a re-bind on another thread cannot free it under the
// call; null when the record has none.
_Nembro_Transport_RPC_Client* heldClient(_IOP_IOR& record)
{
    MSD_MutexGuard guard(&_IOP_IOR::iorLock());
    _Nembro_Transport_RPC_Client* client = record.client();
    if (client != nullptr) client->_add_ref();
    return client;
}

// Makes the profile's client the record's own, so that later calls go
// straight to it, and returns it held as heldClient does; null when the
// profile has none.
_Nembro_Transport_RPC_Client* keepClientOf(_IOP_IOR& record, const _IOP_Profile& profile)
{
    MSD_MutexGuard guard(&_IOP_IOR::iorLock());
    record.set_client(profile.client());
    return heldClient(record);
}

// The client's invoke; the caller's reference on the client goes afterwards.
int invokeHeld(_Nembro_Transport_RPC_Client* client, _Nembro_Request& request)
{
    int result = client->invoke(request);
    client->_release();
    return result;
}

}  // namespace

_Nembro_Request::_Nembro_Request(const _Nembro_Object& target, const _Nembro_String& operation,
                                 _Nembro_ArgList* arguments, _Nembro_CallInfo* callInfo)
    : target_(target), operation_(operation), arguments_(arguments), callInfo_(callInfo)
{
}

void _Nembro_Request::init(const _Nembro_Object& target, const _Nembro_String& operation,
                           const _Nembro_String& context, _Nembro_ArgList* arguments, _Nembro_CallInfo* callInfo)
{
    target_ = target;
    operation_ = operation;
    context_ = context;
    arguments_ = arguments;
    callInfo_ = callInfo;
}

int _Nembro_Request::invoke()
{
    // A request that init never filled has nowhere to leave its failure.
    if (callInfo_ == nullptr) return 0;
    _Nembro_CallInfo& info = *callInfo_;
    info.clearException();
    unsent_ = 0;
    _IOP_IOR* record = target_._binding();
    if (record == nullptr) return fail(info, _Nembro_SystemException::InvalidObjRef);

    _Nembro_Transport_RPC_Client* client = heldClient(*record);
    if (client == nullptr) {
        _IOP_Profile profile = boundProfileOf(*record);
        if (!profile.valid()) profile = _Nembro_Transport_RPC_Client::bind(target_, info);
        if (!profile.valid()) return fail(info, _Nembro_SystemException::Transient);
        client = keepClientOf(*record, profile);
        if (client == nullptr) return fail(info, _Nembro_SystemException::Transient);
    }
    int result = invokeHeld(client, *this);

    const _Nembro_BindingPolicy* policy = info.findBindingPolicy();
    bool rebind = policy != nullptr && policy->rebind == 1;
    if (rebind && unsent_ != 0 && _Nembro_SystemException::_narrowException(info.exception()) != nullptr) {
        _IOP_Profile profile = _Nembro_Transport_RPC_Client::bind(target_, info);
        client = profile.valid() ? keepClientOf(*record, profile) : nullptr;
        if (client == nullptr) return fail(info, _Nembro_SystemException::Transient);
        info.clearException();
        result = invokeHeld(client, *this);
    }
    return result;
}
