// One open TCP connection: its end point, the socket it owns, and the
// streams through which messages are written and read on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "broker/transport/framework/nembro_transport_listening_point.h"
#include "broker/transport/os/qv_net.h"
#include "broker/transport/tcp/iiop_listen_point.h"
#include "broker/transport/tcp/iiop_receiver.h"

namespace IIOP_Transport {

class ListeningPoint : public _Nembro_Transport_ListeningPoint {
public:
    // `local` is the end the device sees (for an accepted connection, the
    // peer's); `remote` is the host text and port the connect was asked for.
    // Takes ownership of `socket`. Its reads and sends wait for the peer no
    // longer than a reply may take.
    ListeningPoint(const IIOP::ListenPoint& local, const IIOP::ListenPoint& remote, qvNetHandle* socket);
    // Closes the socket: the connection goes with its last holder.
    ~ListeningPoint() override;

    void release_instream(GIOP_Transport::InStream* in) override;
    GIOP_Transport::InStream* get_instream() override;
    // Sends what is still buffered, deletes the stream, then unlocks. Of an
    // abandoned stream nothing more is sent; when part of its message went
    // out already, the connection is closed and leaves the list.
    void release_outstream(GIOP_Transport::OutStream* out) override;
    GIOP_Transport::OutStream* get_outstream() override;
    // Closes the connection and takes it out of the transport's list.
    void retire() override;
    TransportKind transport_kind() const override { return Tcp; }
    void* _castById(qv::ClassId id) override { return id == classId() ? this : nullptr; }

    // The TCP connection that `point` is; null for null or a connection of
    // another transport.
    static ListeningPoint* _narrow(_Nembro_Transport_ListeningPoint* point);
    static qv::ClassId classId();

    const _Nembro_String& host() const { return local_.host; }
    uint16_t port() const { return local_.port; }
    const IIOP::ListenPoint& remote() const { return remote_; }
    qvNetHandle* socket() const { return socket_; }
    // Octets received and not yet read: a message may be waiting here while
    // the socket itself shows nothing to read.
    uint32_t buffered_input() const { return receiver_.buffered(); }

    // Ends the connection at once (a reset, not a graceful close): readers
    // wake, later sends fail. The handle itself stays until the destructor,
    // so no stream ever touches a freed socket. A second call does nothing.
    void close();
    int32_t closed() const { return closed_.load(std::memory_order_acquire); }

private:
    IIOP::ListenPoint local_;
    IIOP::ListenPoint remote_;
    qvNetHandle* socket_;
    Receiver receiver_;
    std::atomic<int32_t> closed_{0};
};

// The end point of the TCP connection `point` is: the local end of the
// connected socket for a connection the transport opened (the address and
// port under which the device sees the driver, which a job ticket names),
// the peer's for an accepted one; nothing for null or another transport.
std::optional<IIOP::ListenPoint> end_point_of(_Nembro_Transport_ListeningPoint* point);

}  // namespace IIOP_Transport
