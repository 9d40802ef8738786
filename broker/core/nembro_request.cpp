#include "broker/core/nembro_request.h"

#include "broker/core/call_components.h"
#include "broker/core/call_info.h"
#include "broker/core/system_exception.h"
#include "broker/transport/iop_ior.h"
#include "broker/transport/iop_profile.h"
#include "broker/transport/nembro_transport_rpc_client.h"

namespace {

// Leaves a new system exception of `kind` in `info` and answers 0.
int fail(_Nembro_CallInfo& info, int32_t kind)
{
    _Nembro_SystemException exception(kind);
    info.setException(&exception, _Nembro_CallException::Copy);
    return 0;
}

// The client's invoke with a reference of the request's own, so that a
// re-bind on another thread cannot free the client under the call.
int invokeThrough(_Nembro_Transport_RPC_Client& client, _Nembro_Request& request)
{
    client._add_ref();
    int result = client.invoke(request);
    client._release();
    return result;
}

}  // namespace

_Nembro_Request::_Nembro_Request(const _Nembro_Object& target, const _Nembro_String& operation,
                                 _Nembro_ArgList* arguments, _Nembro_CallInfo* callInfo)
    : target_(target), operation_(operation), arguments_(arguments), callInfo_(callInfo)
{
}

int _Nembro_Request::invoke()
{
    _Nembro_CallInfo& info = *callInfo_;
    info.clearException();
    noRetry_ = 0;
    _IOP_IOR* record = target_._binding();
    if (record == nullptr) return fail(info, _Nembro_SystemException::InvalidObjRef);

    if (record->client() == nullptr) {
        _IOP_Profile profile = record->bound_profile();
        if (!profile.valid()) profile = _Nembro_Transport_RPC_Client::bind(target_, info);
        if (!profile.valid()) return fail(info, _Nembro_SystemException::Transient);
        record->set_client(profile.client());
    }
    _Nembro_Transport_RPC_Client* client = record->client();
    if (client == nullptr) return fail(info, _Nembro_SystemException::Transient);

    int result = invokeThrough(*client, *this);

    const _Nembro_BindingPolicy* policy = info.findBindingPolicy();
    bool rebind = policy != nullptr && policy->rebind == 1;
    if (rebind && noRetry_ == 0 && _Nembro_SystemException::_narrowException(info.exception()) != nullptr) {
        _IOP_Profile profile = _Nembro_Transport_RPC_Client::bind(target_, info);
        _Nembro_Transport_RPC_Client* fresh = profile.valid() ? profile.client() : nullptr;
        if (fresh == nullptr) return fail(info, _Nembro_SystemException::Transient);
        // Later calls go straight to the new connection instead of binding anew.
        record->set_client(fresh);
        info.clearException();
        result = invokeThrough(*fresh, *this);
    }
    return result;
}
