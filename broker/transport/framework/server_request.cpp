/*
 * Carries one received request from target lookup to answer. Construction resolves the target,
 * begins a use of its binding and lets the servant prepare; dispatch then runs the servant and
 * answers through the frame unless the servant already replied; destruction gives back what
 * construction took. The call info links the stages: an exception left there before dispatch keeps
 * the servant from running.
 */
#include "broker/transport/framework/server_request.h"

#include "broker/core/arg_list.h"
#include "broker/core/call_info.h"
#include "broker/core/nembro_servant.h"
#include "broker/core/system_exception.h"
#include "broker/transport/framework/nembro_transport_server_frame.h"
#include "broker/transport/framework/object_location.h"
#include "broker/transport/startup/orb_instance_id.h"

namespace {
// Leaves a new system exception of `kind` and `completed` in `info`.
void fail(_Nembro_CallInfo& info, int32_t kind, int32_t completed)
{
    _Nembro_SystemException exception(kind);
    exception.setCompleted(_Nembro_CompletionStatus(completed));
    info.setException(&exception, qv::storage::Copy);
}
} // namespace

ServerRequest::ServerRequest(_Nembro_Transport_ServerFrame& frame, const _Nembro_String& objectId,
                             const _Nembro_String& instanceId, const _Nembro_String& operation, _Nembro_ArgList* args,
                             _Nembro_CallInfo& callInfo)
    : objectId_(objectId), instanceId_(instanceId), operation_(operation), args_(args),
      target_(classifyObjectLocation(objectId, instanceId)), callInfo_(callInfo), frame_(frame)
{
    if (args_ != nullptr) args_->_add_ref();
    if (target_.kind == _Nembro_Locality::InProcess)
        use_ = target_.binding->beginUse(_Nembro_ServantBinding::pickSlot());
    _Nembro_Servant* target = servant();
    // A servant is found only through a non-null binding, so the second test may dereference it.
    if (target == nullptr || target_.binding->deactivated()) {
        fail(callInfo_, _Nembro_SystemException::InvalidObjRef, _Nembro_CompletionStatus::NO);
        return;
    }
    typeId_ = target->type_id();
    ownInstanceId_ = getOrbInstanceId();
    prepared_ = target->prepare(*this);
}

ServerRequest::~ServerRequest()
{
    // The destructor also runs after the constructor's early return, so the frame hears this for a
    // rejected target too.
    frame_.args_done();
    if (prepared_ != nullptr) prepared_->release();
    // Tests the binding, not use_: the count from classifyObjectLocation is owed even when
    // beginUse gave 0.
    if (target_.binding != nullptr) {
        // endUse gives up one count: the locality result's.
        target_.binding->endUse(use_);
        target_.binding = nullptr;
    }
    if (args_ != nullptr) args_->_release();
}

_Nembro_Servant* ServerRequest::servant() const
{
    return use_ != 0 && target_.binding != nullptr ? target_.binding->servant() : nullptr;
}

void ServerRequest::dispatch()
{
    _Nembro_Servant* target = servant();
    if (target == nullptr) {
        fail(callInfo_, _Nembro_SystemException::InvalidObjRef, _Nembro_CompletionStatus::MAYBE);
    } else if (callInfo_.exception() == nullptr) {
        // Skipped for a deactivated target, for example: the constructor's InvalidObjRef is still
        // held and goes out below through send_exception.
        target->dispatch(*this);
    }
    if (replied_) return;
    _Nembro_ExceptionBase* held = callInfo_.exception();
    if (held == nullptr && args_ != nullptr) {
        frame_.send_reply(*args_);
        return;
    }
    if (held != nullptr) {
        frame_.send_exception(*held);
        return;
    }
    // Reached with neither an exception nor an argument list, so there are no results to send.
    _Nembro_SystemException unknown(_Nembro_SystemException::Unknown);
    frame_.send_exception(unknown);
}
