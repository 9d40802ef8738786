// The process-wide table through which every TCP profile naming the same host
// text and port shares one connection record, so that the first bind to an
// end point serves every later reference to it, and a reset through one
// profile drops the connection for all of them. Records, their counts and
// their clients change under the table's own lock: profiles are made and
// released on any host thread.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/transport/iiop_listen_point.h"
#include "broker/transport/os/os_memory.h"

class _Nembro_Transport_RPC_Client;

// One shared connection record; only the table touches its fields.
struct IiopConnection : BrokerAllocated {
    int32_t count = 1;
    // Null until a bind stores one; the record holds one reference on it.
    _Nembro_Transport_RPC_Client* client = nullptr;
    // The remote host text and port as the profiles name them.
    IIOP::ListenPoint key;
};

namespace IiopConnectionTable {

// The record of (host, port) with one more count, or a new one (count 1, no
// client) at the head of the table; null when no memory is left.
IiopConnection* find_or_create(const _Nembro_String& host, uint16_t port);

// The record's client (no reference added for the caller), or null.
_Nembro_Transport_RPC_Client* client(IiopConnection* record);

// Stores `client`, taking over the caller's reference on it. A different
// client held before is released; the same one keeps the single reference
// the record owns, so the caller's surplus one is given back.
void set_client(IiopConnection* record, _Nembro_Transport_RPC_Client* client);

// Releases the held client and forgets it, so the next bind connects afresh.
void reset(IiopConnection* record);

// One count fewer; the last one shuts the held client down and releases it,
// takes the record out of the table while the table is alive, and frees it.
void release(IiopConnection* record);

// Records in the table, for the tests of sharing.
uint32_t size();

} // namespace IiopConnectionTable

// Module start-up callback: phase 1 frees every node of the table (records
// still held by profiles stay, outside any table), marks the table gone and
// prints "table = 0\n"; a later profile starts a new table.
void iiopConnTableModuleCallback(int32_t phase);
