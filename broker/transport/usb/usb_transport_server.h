// The USB transport's server: it would watch the device channels of the USB
// listening-point list and serve their requests. The driver is only a client,
// so the broker makes it and stops it but never runs it.
#pragma once

#include <atomic>
#include <cstdint>

#include "broker/core/ms_seq.h"
#include "broker/core/nembro_string.h"
#include "broker/transport/framework/nembro_transport_rpc_server.h"
#include "broker/transport/giop/giop_dispatch_frame.h"
#include "broker/transport/usb/usb_identity.h"
#include "broker/transport/usb/usb_limits.h"

namespace GIOP_Transport {
class InStream;
}

namespace UsbIOP_Transport {

class ListeningPoint;

// The transport's list of channels a server watches; not owned by the server.
using ListeningPointList = MS_Seq<ListeningPoint*>;

class Server : public _Nembro_Transport_RPC_Server {
public:
    // Not running, no end point; `points` must outlive the server.
    Server(const UsbIdentity& identity, ListeningPointList* points);

    int32_t state() const override { return running_.load() != 0 ? 0 : 2; }
    // Opens every listed channel without a handle and watches the handles
    // until stop; then closes each handle it opened.
    void run() override;
    // Ends run and shuts the device layer down.
    void stop() override;
    // Keeps the text; a USB server has no end point to serve on.
    void set_endpoint(const _Nembro_String& endpoint) override { endpoint_ = endpoint; }
    // A USB profile of the server's identity and every listed raw channel.
    void add_profiles(const _Nembro_String& instanceId, const _Nembro_String& objectId,
                      _IOP_ProfileList& profiles) override;

    // Reads one message from `point`: a Request is served, a LocateRequest
    // taken without answer (1); any other type or a failed read gives 0.
    int read_message(ListeningPoint& point);
    // Serves one Request whose header follows in `in` on a detached thread,
    // once that thread has read the arguments; 0 when the header or the
    // object key is refused.
    int handle_request(GIOP_Transport::InStream& in, ListeningPoint& point);

    // How many handles run has put into its set; safe from another thread.
    uint32_t handle_count() const { return handleCount_.load(); }

private:
    // Opens the listed channels still without a handle and puts every handle
    // into the set.
    void watchListed(uint32_t listed);
    // Closes the handle of every listed channel that has one.
    void closeListed(uint32_t listed);

    _Nembro_String endpoint_;
    UsbIdentity identity_;
    std::atomic<uint32_t> handleCount_{0};
    int32_t handles_[kUsbServerMaxHandles] = {};
    std::atomic<int32_t> running_{0};
    ListeningPointList* points_;
};

}  // namespace UsbIOP_Transport

// The frame of one request received over a USB channel: it accepts only
// object keys in the broker's own form marked with the USB protocol name.
class _UsbIOP_DispatchFrame : public _GIOP_DispatchFrame {
public:
    using _GIOP_DispatchFrame::_GIOP_DispatchFrame;

    // 1 with the server request made when the key is exactly the mark
    // "USBIOP1.0" and two identifiers; 0 for any other key.
    int read_target() override;
};
