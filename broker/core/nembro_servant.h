// An object served in this process, as references reach it: an id drawn on
// first demand from the process-wide servant id counter, and the binding
// record through which calls reach it directly, made on first demand.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/transport/os/os_memory.h"

class _Nembro_ServantBinding;
class ServerRequest;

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

private:
    int32_t id_ = 0;
    _Nembro_ServantBinding* binding_ = nullptr;
};

// The next servant id of the process, under the counter's own mutex; the
// first is 1.
int32_t _Nembro_IdCounter();
