// The TCP transport ("IIOP1.0"): binds references through their TCP profiles
// to connections it opens, keeping one process-wide list of open connections
// so that every reference naming the same host and port shares one.
#pragma once

#include <cstdint>
#include <vector>

#include "broker/transport/framework/nembro_transport_info.h"
#include "broker/transport/tcp/iiop_listen_point.h"

class _Nembro_Transport_RPC_Client;

namespace IIOP_Transport {

class ListeningPoint;

class Info : public _Nembro_Transport_Info {
public:
    // Makes the connection list empty, and the server (which never runs).
    Info();
    // Deletes the server; closes and lets go of every connection still
    // listed, then forgets the list: no socket outlives the transport.
    ~Info() override;

    // A handle on the TCP profile whose connection record holds a client:
    // one already bound, one reached through an open connection that a
    // bidirectional profile names, or else the reference's last TCP profile
    // connected afresh. 0 with the nil handle when none can be had.
    int bind(_IOP_Profile& out, const _Nembro_Object& target, _Nembro_CallInfo& info) override;
    // "IIOP1.0".
    _Nembro_String protocol_name() const override;
    // The process-wide TCP server, made on first use; null without memory.
    _Nembro_Transport_RPC_Server* server() override;
    void reset(const _Nembro_Object&) override {}

    // The GIOP client (one reference for the caller) of the listed
    // connection to (host, port), or of a new one; null when the look-up or
    // connect fails or no memory is left.
    _Nembro_Transport_RPC_Client* create_listening_point(const _Nembro_String& host, uint16_t port);
    // The same for "host;port" text (at most kEndpointPortDigits characters
    // of the port read); null without ';' or without a valid port there.
    _Nembro_Transport_RPC_Client* create_listening_point_from_text(const _Nembro_String& text);
};

// The first listed connection whose local host text and port are these
// leaves the list, losing the list's reference; no match changes nothing.
void remove_listening_point(const _Nembro_String& host, uint16_t port);
// `point` itself leaves the list, losing the list's reference; another
// connection with the same end point (this process connected to its own
// server) stays. Not listed, nothing changes.
void remove_listening_point(ListeningPoint* point);

// Ends the listed connection whose local end is (host, port): it leaves the
// list, its socket is reset, and the connection record that bound it forgets
// its client (shut down first), so the next bind to the device connects
// afresh. 0 when no such connection is listed.
int disconnect_listening_point(const _Nembro_String& host, uint16_t port);
// Ends, as disconnect_listening_point does, every listed connection that was
// opened to the device end point `remote` (host text and port as asked for):
// a device's disconnect leaves none of its connections behind. The number
// ended.
uint32_t disconnect_device(const IIOP::ListenPoint& remote);

// Lists `point`, handing the list the caller's reference; without room the
// reference is given back.
void add_listening_point(ListeningPoint* point);
// The listed connections, each with one reference for the caller.
std::vector<ListeningPoint*> listed_points();

// Connections now listed, for the tests of sharing.
uint32_t listening_point_count();

// The first IPv4 address of `name` in network order; 0 when it cannot be
// looked up.
uint32_t resolveHostAddress(const char* name);
// The address of the local host's own name, as resolveHostAddress.
uint32_t getLocalHostAddress();

}  // namespace IIOP_Transport

// Module start-up callback: phase 0 makes and registers the transport,
// phase 1 unregisters and deletes it, phase 2 prints its usage lines.
void iiopModuleCallback(int32_t phase);
