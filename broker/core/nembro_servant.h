// An object served in this process, as references reach it: an id drawn on
// first demand from the process-wide servant id counter, and the binding
// record through which calls reach it directly, made on first demand.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/transport/os/os_memory.h"

class _Nembro_Mapping;
class _Nembro_ServantBinding;
class _Nembro_TypeRef;
class ServerRequest;

// What a servant hands a client stub of this process so that the stub can
// call it directly; the interface's generated code derives its own
// implementation class from it.
class _Nembro_Implementation {
public:
    virtual ~_Nembro_Implementation() = default;
    // 1 while the implementation takes calls; 0 sends the stub's call the
    // remote way instead.
    virtual int32_t takes_calls() const = 0;
};

class _Nembro_Servant : public BrokerAllocated {
public:
    _Nembro_Servant() = default;
    _Nembro_Servant(const _Nembro_Servant&) = delete;
    _Nembro_Servant& operator=(const _Nembro_Servant&) = delete;
    // Detaches the servant from its binding and gives up its count on it.
    virtual ~_Nembro_Servant();

    // The servant's id; the first call draws it from the id counter (first
    // value 1), later calls answer the same.
    int32_t servant_id();
    // The binding record, made on the first call with the servant's own count
    // on it; null without memory.
    _Nembro_ServantBinding* binding();

    // The repository id of the interface the servant implements.
    virtual _Nembro_String type_id() const = 0;
    // Readies the servant for `request` before it is dispatched; may answer a
    // binding to use in place of the servant's own (with one count for the
    // request), or null to keep it.
    virtual _Nembro_ServantBinding* prepare(ServerRequest& request) = 0;
    // Serves `request`: reads its arguments through the request's frame and
    // either replies itself (marking the request replied) or leaves the
    // results or an exception for the request to send.
    virtual void dispatch(ServerRequest& request) = 0;

    // 1 when the servant implements the interface whose object-reference
    // type is `type` (its own, or Object, which every servant is); 0 for any
    // other type.
    virtual int32_t _is_a(const _Nembro_TypeRef& type) const;
    // The servant's implementation of the interface of `type` for code
    // generated on `mapping`, which a stub of this process then calls
    // directly; null when it has none, and the stub sends its call as a
    // request. A servant hands out none unless it says otherwise.
    virtual _Nembro_Implementation* implementation(const _Nembro_TypeRef& type, const _Nembro_Mapping& mapping);

private:
    int32_t id_ = 0;
    _Nembro_ServantBinding* binding_ = nullptr;
};

// The next servant id of the process, under the counter's own mutex; the
// first is 1.
int32_t _Nembro_IdCounter();
