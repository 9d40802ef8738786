// The client side of one GIOP connection: turns a request into a Request
// message, sends it on the connection's listening point and, unless it is
// oneway, reads the reply on the calling thread.
//
// One thread at a time reads the connection (the receive lock). A caller
// reads messages until its own reply has been delivered; a reply it reads
// for another caller is delivered into that caller's request, so no caller
// waits for a reply that nobody will read. A message that cannot be read to
// its end, or a failed read, shuts the client down: every caller still
// waiting gets Marshaling, and later calls fail at once. The one exception is
// a reply wait that runs out (kReplyWaitSeconds after the send, scaled)
// before any octet of a message has come: it fails only its own call with
// CommunicationFailure, and the connection serves the next one.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "broker/transport/framework/nembro_transport_rpc_client.h"
#include "broker/transport/giop/giop_transport_in_stream.h"
#include "broker/transport/os/os_mutex.h"

namespace GIOP {
class ClientRequest;
}

namespace GIOP_Transport {

class Client : public _Nembro_Transport_RPC_Client {
public:
    // Count 1, alive, holding one reference on `point`.
    explicit Client(_Nembro_Transport_ListeningPoint* point);
    // Shuts the client down if still alive and lets the listening point go.
    ~Client() override;

    // 1 when a reply was read (its exception, if any, left in the call info);
    // 0 with a system exception in the call info otherwise. "_query_interface"
    // sends nothing and answers 1 with a false result.
    int invoke(_Nembro_Request& request) override;
    // The first call stops the client: every pending call fails with
    // Marshaling; later calls do nothing.
    void shutdown() override;
    _Nembro_Transport_ListeningPoint* bound_listen_point() override { return point_; }

    int32_t alive() const { return alive_.load(std::memory_order_acquire); }

private:
    int invokeOneway(GIOP::ClientRequest& request, _Nembro_Request& caller);
    int invokeTwoWay(GIOP::ClientRequest& request, _Nembro_Request& caller);
    // Reads messages until `request` has been delivered or failed.
    void awaitReply(GIOP::ClientRequest& request);
    // How one message read went: read 1 when it was read to its end; else
    // timedOut 1 when the transport's read ran out of time, began 1 when some
    // of the message had come by then.
    struct MessageOutcome {
        int read;
        int32_t timedOut;
        int32_t began;
    };
    // Reads one message from a new input stream, all of it by `deadline`.
    MessageOutcome readMessage(InStream::Clock::time_point deadline);
    // The message header, then the message by its type; 0 as readMessage.
    int readOne(InStream& in);
    // Takes the reply's request off the pending list and reads the reply
    // into it; a reply nobody waits for is skipped. 0 when the message could
    // not be read to its end.
    int deliverReply(InStream& in);
    // Takes `request` off the pending list; false when it is not there.
    bool takePending(GIOP::ClientRequest& request);
    GIOP::ClientRequest* takePending(uint32_t requestId);

    std::atomic<int32_t> alive_{1};
    MSD_Mutex send_;
    MSD_Mutex pending_;
    // One reader of the connection at a time among the calls that wait for
    // their replies: a plain lock of the process, which on Windows costs no
    // system call when nobody else holds it.
    std::mutex receive_;
    GIOP::ClientRequest* pendingHead_ = nullptr;
    _Nembro_Transport_ListeningPoint* point_;
};

}  // namespace GIOP_Transport
