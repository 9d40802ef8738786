// One dispatched request on the server side: the target it names, resolved
// to a servant of this process when it is one, and the answer it owes the
// peer. It lives while a transport thread serves it.
#pragma once

#include <cstdint>

#include "broker/core/nembro_servant_binding.h"
#include "broker/core/nembro_string.h"
#include "broker/transport/os/os_memory.h"

class _Nembro_ArgList;
class _Nembro_CallInfo;
class _Nembro_Servant;
class _Nembro_Transport_ServerFrame;

class ServerRequest : public BrokerAllocated {
public:
    // Resolves the target named by `objectId` and `instanceId`. A target that
    // is not a servant of this process in service leaves InvalidObjRef,
    // completed NO, in `callInfo`. `args` may be null; one reference is held.
    ServerRequest(_Nembro_Transport_ServerFrame& frame, const _Nembro_String& objectId,
                  const _Nembro_String& instanceId, const _Nembro_String& operation, _Nembro_ArgList* args,
                  _Nembro_CallInfo& callInfo);
    // Tells the frame the arguments are read, ends the use of the binding and
    // releases the argument list.
    ~ServerRequest();
    ServerRequest(const ServerRequest&) = delete;
    ServerRequest& operator=(const ServerRequest&) = delete;

    // Runs the servant and sends the answer it leaves, unless it replied
    // itself: the arguments' reply, or the held exception (Unknown when the
    // call failed without one).
    void dispatch();

    // For the servant that sends its own answer.
    void mark_replied() { replied_ = 1; }
    _Nembro_Transport_ServerFrame& frame() { return frame_; }
    _Nembro_ArgList* arguments() const { return args_; }
    _Nembro_CallInfo& call_info() { return callInfo_; }
    const _Nembro_String& operation() const { return operation_; }
    const _Nembro_String& object_id() const { return objectId_; }
    // The servant's repository id and this process's instance id; nil for a
    // target that is no servant here.
    const _Nembro_String& type_id() const { return typeId_; }
    const _Nembro_String& instance_id() const { return ownInstanceId_; }
    _Nembro_Servant* servant() const;

private:
    _Nembro_String typeId_;
    _Nembro_String ownInstanceId_;
    _Nembro_String objectId_;
    _Nembro_String instanceId_;
    _Nembro_String operation_;
    _Nembro_ArgList* args_;
    _Nembro_Locality target_;
    int32_t use_ = 0;
    _Nembro_CallInfo& callInfo_;
    _Nembro_ServantBinding* prepared_ = nullptr;
    _Nembro_Transport_ServerFrame& frame_;
    int32_t replied_ = 0;
};
