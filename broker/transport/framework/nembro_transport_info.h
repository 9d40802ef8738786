// The descriptor of one transport protocol, through which the broker core
// binds object references to connections without knowing the protocol.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/transport/os/os_memory.h"

class _IOP_Profile;
class _Nembro_Object;
class _Nembro_CallInfo;
class _Nembro_Transport_RPC_Server;

class _Nembro_Transport_Info : public BrokerAllocated {
public:
    _Nembro_Transport_Info() = default;
    _Nembro_Transport_Info(const _Nembro_Transport_Info&) = delete;
    _Nembro_Transport_Info& operator=(const _Nembro_Transport_Info&) = delete;
    virtual ~_Nembro_Transport_Info() = default;

    // Finds or makes a connection for one of the target's profiles and leaves
    // that profile in `out`: 1 with a valid handle, 0 with the nil handle when
    // this transport cannot reach the target (a reason may be left in `info`).
    virtual int bind(_IOP_Profile& out, const _Nembro_Object& target, _Nembro_CallInfo& info) = 0;
    // The registry key, such as "IIOP1.0".
    virtual _Nembro_String protocol_name() const = 0;
    // The transport's server, made on first use; null when it cannot be made.
    virtual _Nembro_Transport_RPC_Server* server() = 0;
    // Forgets what the transport cached for the target, before a re-bind.
    virtual void reset(const _Nembro_Object& target) = 0;
};
