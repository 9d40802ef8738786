// A transport's server: it would serve this process's objects to peers. Each
// transport makes one at start-up and stops it at shutdown; the driver serves
// no objects, so nothing runs one, sets its end point or asks it for profiles.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/transport/os/os_memory.h"

class _IOP_ProfileList;

class _Nembro_Transport_RPC_Server : public BrokerAllocated {
public:
    _Nembro_Transport_RPC_Server() = default;
    _Nembro_Transport_RPC_Server(const _Nembro_Transport_RPC_Server&) = delete;
    _Nembro_Transport_RPC_Server& operator=(const _Nembro_Transport_RPC_Server&) = delete;
    virtual ~_Nembro_Transport_RPC_Server() = default;

    // 0 while running, 2 otherwise.
    virtual int32_t state() const = 0;
    // Serves requests on the calling thread until stop.
    virtual void run() = 0;
    // Ends run from another thread.
    virtual void stop() = 0;
    // The end point to serve on, as text.
    virtual void set_endpoint(const _Nembro_String& endpoint) = 0;
    // Appends to `profiles` the transport's profiles of the object `objectId`
    // of instance `instanceId`.
    virtual void add_profiles(const _Nembro_String& instanceId, const _Nembro_String& objectId,
                              _IOP_ProfileList& profiles) = 0;
};
