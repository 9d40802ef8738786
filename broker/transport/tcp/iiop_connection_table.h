// The process-wide table through which every TCP profile naming the same host
// text and port shares one connection record, so that the first bind to an
// end point serves every later reference to it, and a reset through one
// profile drops the connection for all of them.
#pragma once

#include <cstdint>

#include "broker/transport/reference/shared_connection_table.h"
#include "broker/transport/tcp/iiop_listen_point.h"

// The remote host text and port as the profiles name them. The last release
// of a TCP record shuts its connection down.
struct IiopConnectionKey {
    IIOP::ListenPoint endPoint;
    static constexpr bool kShutDownOnLastRelease = true;

    static bool matches(const IiopConnectionKey& a, const IiopConnectionKey& b) { return a.endPoint == b.endPoint; }
};

using IiopConnection = SharedConnection<IiopConnectionKey>;
using IiopConnectionTable = SharedConnectionTable<IiopConnectionKey>;

// Module start-up callback: phase 1 frees every node of the table (records
// still held by profiles stay, outside any table), marks the table gone and
// prints "table = 0\n"; a later profile starts a new table.
void iiopConnTableModuleCallback(int32_t phase);
