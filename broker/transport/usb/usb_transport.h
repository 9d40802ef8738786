// The USB transport: GIOP messages over the still-image channel of a locally
// attached device, through the handles of the USB device layer. It binds
// references through their IEEE 1284.4 profiles first and their USB profiles
// after them; every USB profile of one device shares one bound client.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/transport/framework/nembro_transport_info.h"
#include "broker/transport/framework/nembro_transport_listening_point.h"
#include "broker/transport/giop/giop_transport_in_stream.h"
#include "broker/transport/giop/giop_transport_out_stream.h"
#include "broker/transport/usb/usb_device_binding.h"
#include "broker/transport/usb/usb_listening_point.h"

class _Nembro_Transport_RPC_Client;
class _QVL_Object;
class _QVL_Environment;

namespace UsbIOP_Transport {

// One opened device channel; the GIOP client made on it holds its only
// reference, so it goes, and its handle is closed, when that client goes.
class ListeningPoint : public _Nembro_Transport_ListeningPoint {
public:
    // Copies the identity and the kind's data; no handle yet.
    explicit ListeningPoint(const UsbDeviceBinding& binding);
    // Closes the handle when one is open.
    ~ListeningPoint() override;

    void release_instream(GIOP_Transport::InStream* in) override;
    GIOP_Transport::InStream* get_instream() override;
    // Sends what the stream holds, deletes it (which ends the message with a
    // zero-length write) and unlocks.
    void release_outstream(GIOP_Transport::OutStream* out) override;
    GIOP_Transport::OutStream* get_outstream() override;
    TransportKind transport_kind() const override { return Usb; }

    int32_t handle() const { return handle_; }
    void set_handle(int32_t handle) { handle_ = handle; }
    const UsbIdentity& identity() const { return identity_; }
    // The channel's binding; its data points at the listening point's own
    // copy, valid while the listening point lives.
    UsbDeviceBinding binding() const;

private:
    int32_t handle_ = -1;
    UsbIdentity identity_;
    int32_t kind_;
    UsbIOP::ListeningPoint raw_;
    Dot4BindingData dot4_;
};

// Reads a connection's messages through the device layer.
class InStream : public GIOP_Transport::InStream {
public:
    explicit InStream(int32_t handle);
    // Reads until `minimum` octets arrived (empty transfers keep it going);
    // the count reached when a read fails.
    uint32_t raw_read(unsigned char* dest, uint32_t maximum, uint32_t minimum) override;
    // 1 when the last failed read ended at the driver's read time-out.
    int32_t read_timed_out() const override { return timedOut_; }

private:
    int32_t handle_;
    int32_t timedOut_ = 0;
};

// Writes a message straight into the device's I/O buffer, one transfer per
// full buffer.
class OutStream : public GIOP_Transport::OutStream {
public:
    // Takes the device's buffer; without one every write fails.
    explicit OutStream(int32_t handle);
    // Gives a held buffer back with a zero-length write, which ends the
    // message on the channel.
    ~OutStream() override;
    // 0 without a buffer or on a failed or short write; 1 with nothing to
    // send or once the octets went out and a fresh buffer was taken.
    int overflow() override;

private:
    void takeBuffer();

    int32_t handle_;
    unsigned char* buffer_ = nullptr;
};

// The transport's descriptor, registered under "USBIOP1.0".
class Info : public _Nembro_Transport_Info {
public:
    // Copies the identity, starts the device layer, makes the empty list of
    // served channels and the server.
    explicit Info(const UsbIdentity& identity);
    // Stops the server (which shuts the device layer down) and deletes it;
    // lets go of every listed channel and deletes the list.
    ~Info() override;

    int bind(_IOP_Profile& out, const _Nembro_Object& target, _Nembro_CallInfo& info) override;
    _Nembro_String protocol_name() const override;
    // The process-wide USB server, made on first use; null without memory.
    _Nembro_Transport_RPC_Server* server() override;
    void reset(const _Nembro_Object&) override {}

    // A new client on a newly opened channel for `binding`, or null when the
    // device layer cannot open it or memory runs out (the handle is then
    // closed again).
    _Nembro_Transport_RPC_Client* create_listening_point(const UsbDeviceBinding& binding);

private:
    UsbIdentity identity_;
};

} // namespace UsbIOP_Transport

namespace UsbIOP {

// Fetches the root reference of the device at `path` and assigns it to
// `reference`; CommunicationFailure in `environment` when the exchange fails,
// InvalidObjRef (and a nil reference) when its text is no reference. The
// device named by the reference is recorded so that a bind can open it.
void GetObjectReference(const _Nembro_String& path, _QVL_Object& reference, _QVL_Environment& environment);

} // namespace UsbIOP

// Module start-up callback: phase 0 registers the transport with the identity
// "host", "host", "host"; phase 1 unregisters and deletes it.
void usbModuleCallback(int32_t phase);
