// The client side of one connection, as the broker core sees a transport: it
// carries a request to the object and brings its reply back. Counts of all
// clients change under one process-wide lock, which a destructor that
// releases further clients may take again (the broker's mutexes are
// recursive).
#pragma once

#include <cstdint>

#include "broker/transport/os/os_memory.h"
#include "broker/transport/os/os_mutex.h"

class _IOP_Profile;
class _Nembro_CallInfo;
class _Nembro_Object;
class _Nembro_Request;
class _Nembro_Transport_ListeningPoint;

class _Nembro_Transport_RPC_Client : public BrokerAllocated {
public:
    _Nembro_Transport_RPC_Client(const _Nembro_Transport_RPC_Client&) = delete;
    _Nembro_Transport_RPC_Client& operator=(const _Nembro_Transport_RPC_Client&) = delete;
    // Runs under refLock when the last reference goes.
    virtual ~_Nembro_Transport_RPC_Client() = default;

    // Sends `request` and, unless it is oneway, reads its reply into the
    // request's argument list or call info. 1 when the call got a reply (which
    // may carry an exception, then left in the call info); 0 with a system
    // exception in the call info when it did not.
    virtual int invoke(_Nembro_Request& request) = 0;
    virtual void _add_ref();
    // The release that ends the last reference destroys the client before
    // refLock is given up.
    virtual void _release();
    // Stops the client: later calls fail; the base has nothing to stop.
    virtual void shutdown() {}
    // The connection end point the client sends on; the client holds it.
    virtual _Nembro_Transport_ListeningPoint* bound_listen_point() = 0;

    int32_t _ref_count() const;

    // Binds the target's record through the registered transports, newest
    // first, dropping the profile it was bound through before; with the call
    // info's re-bind flag set, a second round follows each transport's reset.
    // The profile bound, also stored in the record; nil when no transport can
    // reach the target.
    static _IOP_Profile bind(const _Nembro_Object& target, _Nembro_CallInfo& info);

    // The lock of every client's count, made on first use.
    static MSD_Mutex& refLock();

protected:
    // Count 1, for the caller that made the client.
    _Nembro_Transport_RPC_Client() = default;

private:
    int32_t count_ = 1;
};
