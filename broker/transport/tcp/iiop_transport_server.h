// The TCP transport's server: it would listen for peers, read their requests
// and run each through a dispatch frame. The driver is only a client, so the
// broker makes it and stops it but never runs it.
#pragma once

#include <atomic>
#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/transport/framework/nembro_transport_rpc_server.h"
#include "broker/transport/giop/giop_dispatch_frame.h"

namespace GIOP_Transport {
class InStream;
}

namespace IIOP_Transport {

class ListeningPoint;

class Server : public _Nembro_Transport_RPC_Server {
public:
    // Not running, no end point, no listening socket; the host is the local
    // host's address as dotted text.
    Server();
    // Closes the listening socket, if one was opened.
    ~Server() override;

    int32_t state() const override { return running_.load() != 0 ? 0 : 2; }
    // Opens, then serves the listening socket and the listed connections,
    // waking every second to see whether it was stopped; on the way out each
    // listed connection gets a CloseConnection and is closed.
    void run() override;
    // Seen by run within a second.
    void stop() override { running_.store(0); }
    // Keeps the text ("host:port"; only the port is used), then opens.
    void set_endpoint(const _Nembro_String& endpoint) override;
    // A TCP profile of the local host and the server's port for the object,
    // and a bidirectional profile of every listed connection.
    void add_profiles(const _Nembro_String& instanceId, const _Nembro_String& objectId,
                      _IOP_ProfileList& profiles) override;

    // Makes the listening socket on any address, on the end point's port
    // (9500 without one); nothing when one exists. Failures, and a port text
    // that names no port, leave no socket.
    void open();
    // Reads one message from `point`: a Request is served, a LocateRequest
    // taken without answer (1); any other type or a failed read gives 0.
    int read_message(ListeningPoint& point);
    // Serves one Request whose header follows in `in`, on a thread of its
    // own, and waits for it; 0 when the header or the object key is refused.
    int handle_request(GIOP_Transport::InStream& in, ListeningPoint& point);

    const _Nembro_String& host() const { return host_; }
    uint16_t port() const { return port_; }

private:
    // Accepts one peer and lists its connection.
    void accept();
    // Sends CloseConnection to every listed connection and closes each.
    void closeAll();

    _Nembro_String endpoint_;
    uint32_t localAddress_;
    _Nembro_String host_;
    uint16_t port_ = 0;
    std::atomic<int32_t> running_{0};
    ListeningPoint* listener_ = nullptr;
};

}  // namespace IIOP_Transport

// The frame of one request received over TCP: it accepts only object keys in
// the broker's own form marked with the TCP protocol name.
class _IIOP_DispatchFrame : public _GIOP_DispatchFrame {
public:
    using _GIOP_DispatchFrame::_GIOP_DispatchFrame;

    // 1 with the server request made when the key is exactly the mark
    // "IIOP1.0" and two identifiers; 0 for any other key.
    int read_target() override;
};
