// One TCP end point: the key under which connections are shared, and the
// element of a bidirectional profile's list of end points.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"

namespace IIOP {

struct ListenPoint {
    // A dotted address or a host name, compared as text: a name and the
    // address it resolves to are different end points.
    _Nembro_String host;
    // Host byte order.
    uint16_t port = 0;

    // Same host text and port.
    friend bool operator==(const ListenPoint& a, const ListenPoint& b) { return a.port == b.port && a.host == b.host; }

    // The host as a string value, then the port; the stream's result.
    int marshal(_Nembro_Transport_OutStream& out) { return out.write(host) && out.write_ushort(port); }
    // The same order back; 0 when either read fails (the end point may then
    // be half read and is discarded by the caller).
    int unmarshal(_Nembro_Transport_InStream& in) { return in.read(host) && in.read_ushort(&port); }
};

} // namespace IIOP
